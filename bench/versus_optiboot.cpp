/*
 * Flashes one application into the emulated ATmega328P through several host and bootloader
 * pairings and prints their medians. compareWithOptiboot checks that the tools and builds are
 * present, picks the application, and can write a zero-filled earlier application for the chip to
 * hold. It then gets the rows from comparedRows and runs each available row once per round, in the
 * same row order, so each row's runs are spread over the whole session. report puts each row's
 * medians beside the optiboot row's data phase and prints the command lines that were run.
 */
#include "versus_optiboot.h"

#include "flash_run.h"
#include "median.h"
#include "support/hex_file_builder.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

// Returned before any row runs when a tool or a build it needs is missing.
constexpr int SkippedStatus = 77;
// The most data bytes an Intel HEX record's one-byte length field can give; passed as
// --record-bytes to the long-record rows.
constexpr int LongRecordBytes = 255;
// The application section below our bootloader, the smaller of the two.
constexpr int ApplicationSectionBytes = 0x7000;

// TARNWICK_BUILD_DIR is a string literal, so the folder path is joined at compile time, e.g.
// "tarnwick-demo-16k.hex" becomes TARNWICK_BUILD_DIR "/firmware/avr/tarnwick-demo-16k.hex".
QString firmwareFile(const QString &name)
{
    return QStringLiteral(TARNWICK_BUILD_DIR "/firmware/avr/") + name;
}

// A path as the reader types it from the source folder, the build in build/.
QString shown(QString text)
{
    // Takes the text by value and replaces every occurrence of the build folder, so printed paths
    // and command lines do not carry the absolute build path.
    return text.replace(QStringLiteral(TARNWICK_BUILD_DIR), QStringLiteral("build"));
}

// One row of the table: a host and a bootloader, and its runs.
struct Row
{
    // Shown in the table's first column and in the message of a run that failed.
    QString label;
    // Used to start the runs, and reused by commandLine to print the commands.
    FlashRunSetup setup;
    QString unavailable;  // why the row is not run; empty when it is
    // One entry per round, appended by compareWithOptiboot; report takes the medians of these.
    QList<FlashRun> runs;
    // The row whose data phase the others are compared with.
    bool optiboot = false;
};

// Whether this tarnwick-cli can re-block a file's data records.
bool cliHasRecordBytes()
{
    // A tool that does not start, takes longer than 10 s, or does not list the option in its help
    // counts as lacking it.
    QProcess cli;
    cli.start(QStringLiteral(TARNWICK_CLI_PATH), {QStringLiteral("--help")});
    return cli.waitForFinished(10000) && cli.readAllStandardOutput().contains("--record-bytes");
}

// The files of a comparison: what is flashed, and what the chip holds before
// (nothing: a blank chip).
struct Files
{
    // The HEX file every row flashes.
    QString application;
    // The zero-filled file loaded into the chip before each run; empty for a blank chip.
    QString oldApplication;

    // The bootloader comes first, followed by the earlier application when there is one.
    QStringList chipImages(const QString &bootloader) const
    {
        return oldApplication.isEmpty() ? QStringList{bootloader} : QStringList{bootloader, oldApplication};
    }
};

// recordBytes 0 passes no --record-bytes, so the file's own records are sent; the emulated chip
// runs at the host's baud rate.
FlashRunSetup tarnwickSetup(const QString &bootloader, int baud, int recordBytes, const Files &files)
{
    FlashRunSetup setup;
    setup.protocol = FlashRunSetup::Protocol::Hex;
    setup.baud = baud;
    setup.chipImages = files.chipImages(bootloader);
    setup.chipOptions = {QStringLiteral("--baud"), QString::number(baud)};
    setup.program = QStringLiteral(TARNWICK_CLI_PATH);
    // [=] copies files and the other values into the lambda, so the setup still works after this
    // function's arguments are gone.
    setup.arguments = [=](const QString &port) {
        QStringList arguments{"--port", port, "--baud", QString::number(baud), "--flash", files.application};
        if (recordBytes > 0)
            arguments << "--record-bytes" << QString::number(recordBytes);
        return arguments;
    };
    return setup;
}

// avrdude as the Arduino IDE runs it for an Uno ("-c arduino"), with -D:
// optiboot cannot erase the chip anyway and writes each page whole. The
// emulator resets the chip when avrdude opens the port, as the adapter's DTR
// line does on the board.
FlashRunSetup avrdudeSetup(const QString &avrdude, bool verify, const Files &files)
{
    FlashRunSetup setup;
    setup.protocol = FlashRunSetup::Protocol::Stk500;
    setup.chipImages = files.chipImages(QStringLiteral(TARNWICK_OPTIBOOT_HEX));
    setup.chipOptions = {"--baud", "115200", "--boot-start", "0x7e00", "--reset-after", "0"};
    setup.program = avrdude;
    setup.arguments = [=](const QString &port) {
        QStringList arguments{"-c", "arduino", "-p", "m328p", "-P", port, "-b", "115200", "-D"};
        // -V skips avrdude's read-back of the flash; this gives the row that measures optiboot's
        // writes alone.
        if (!verify)
            arguments << "-V";
        arguments << "-U" << QStringLiteral("flash:w:%1:i").arg(files.application);
        return arguments;
    };
    setup.failureHint = QStringLiteral(
        "(optiboot stays in the bootloader only after an external reset: the emulated chip's reset when the port "
        "opens must set EXTRF in MCUSR, as the reset pin does)");
    return setup;
}

// Builds five rows in a fixed order; report and the printed command lines keep that order, and the
// avrdude row with read-back is the one marked as the optiboot reference.
QList<Row> comparedRows(const QString &avrdude, const Files &files)
{
    const QString bootloader = firmwareFile(QStringLiteral("tarnwick-boot-atmega328p.hex"));
    const QString fastBootloader = firmwareFile(QStringLiteral("tarnwick-boot-atmega328p-1000000.hex"));
    // Asked once, because both long-record rows depend on it.
    const bool longRecords = cliHasRecordBytes();
    const QString noRecordBytes = QStringLiteral("not available: this tarnwick-cli has no --record-bytes");
    QList<Row> rows;
    // The aggregate fills label, setup, unavailable and runs in that order; an empty unavailable
    // means the row is run.
    rows.append({QStringLiteral("tarnwick-cli, 115200 baud, 16-byte records"),
                 tarnwickSetup(bootloader, 115200, 0, files), {}, {}});
    rows.append({QStringLiteral("tarnwick-cli, 115200 baud, 255-byte records"),
                 tarnwickSetup(bootloader, 115200, LongRecordBytes, files),
                 longRecords ? QString() : noRecordBytes, {}});
    // The fast bootloader with the file's own records where this
    // tarnwick-cli cannot make them longer.
    const int fastRecordBytes = longRecords ? LongRecordBytes : 0;
    // When the CLI lacks --record-bytes, this row still runs, with 16-byte records (recordBytes
    // 0). It is skipped only when the fast bootloader has not been built.
    rows.append({QStringLiteral("tarnwick-cli, 1000000 baud (fast bootloader), %1 records")
                     .arg(longRecords ? QStringLiteral("255-byte") : QStringLiteral("16-byte")),
                 tarnwickSetup(fastBootloader, 1000000, fastRecordBytes, files),
                 QFileInfo::exists(fastBootloader) ? QString()
                                                   : QStringLiteral("not available: no %1").arg(shown(fastBootloader)),
                 {}});
    // The fifth member, optiboot = true, makes this row the one the "/ optiboot" column divides
    // by.
    rows.append({QStringLiteral("avrdude -D + optiboot, 115200 baud"), avrdudeSetup(avrdude, true, files),
                 {}, {}, true});
    rows.append({QStringLiteral("avrdude -D -V (no read-back) + optiboot, 115200 baud"),
                 avrdudeSetup(avrdude, false, files), {}, {}});
    return rows;
}

// For example, a 7.0 s data phase for a 28 KiB file gives 0.25 s/KiB.
double secondsPerKiB(const FlashRun &run, double kib)
{
    return run.phase.seconds / kib;
}

double toWireTime(const FlashRun &run, int baud)
{
    return run.phase.seconds / wireSeconds(run.phase, baud);
}

// Calls the row's own argument lambda with "LINE" for the port, so the printed command matches
// what was run. The emulator's path is written as build/tarnwick-avr, and the temporary old
// application's path is shown as OLD.hex.
QString commandLine(const Row &row, const Files &files)
{
    const QStringList chip = QStringList{"build/tarnwick-avr", "--link", "LINE"} + row.setup.chipOptions
                             + row.setup.chipImages;
    const QStringList host =
        QStringList{QFileInfo(row.setup.program).fileName()} + row.setup.arguments(QStringLiteral("LINE"));
    const QString line = QStringLiteral("%1\n      %2").arg(chip.join(QLatin1Char(' ')), host.join(QLatin1Char(' ')));
    return files.oldApplication.isEmpty() ? shown(line)
                                          : shown(line).replace(files.oldApplication, QStringLiteral("OLD.hex"));
}

void report(QTextStream &out, const QList<Row> &rows, double kib, const Files &files)
{
    // Collects every run of the optiboot row, so the reference is the median over all its rounds.
    QList<double> reference;
    for (const Row &row : rows) {
        for (const FlashRun &run : row.runs) {
            if (row.optiboot)
                reference << secondsPerKiB(run, kib);
        }
    }
    const double optibootPerKiB = median(reference);

    out << "| | data phase, s/KiB | wire time, s/KiB | / own wire time | / optiboot | whole command, s |\n"
           "|---|---|---|---|---|---|\n";
    for (const Row &row : rows) {
        // An unrun row shows its reason in the first figure column and leaves the others empty.
        if (!row.unavailable.isEmpty()) {
            out << "| " << row.label << " | " << row.unavailable << " | | | | |\n";
            continue;
        }
        // Each column takes its own median, so "/ optiboot" divides this row's median data phase
        // by optiboot's median, rather than taking the median of per-run ratios.
        QList<double> perKiB, wirePerKiB, ratios, walls;
        for (const FlashRun &run : row.runs) {
            perKiB << secondsPerKiB(run, kib);
            wirePerKiB << wireSeconds(run.phase, row.setup.baud) / kib;
            ratios << toWireTime(run, row.setup.baud);
            walls << run.wallSeconds;
        }
        out << QStringLiteral("| %1 | %2 | %3 | %4 | %5 | %6 |\n")
                   .arg(row.label)
                   .arg(median(perKiB), 0, 'f', 3)
                   .arg(median(wirePerKiB), 0, 'f', 4)
                   .arg(median(ratios), 0, 'f', 2)
                   .arg(median(perKiB) / optibootPerKiB, 0, 'f', 2)
                   .arg(median(walls), 0, 'f', 2);
    }
    out << "\nThe rows, as run (LINE: the emulated chip's pseudo-terminal; ";
    // The range ends at ApplicationSectionBytes - 1, printed in hex as 6fff.
    if (!files.oldApplication.isEmpty())
        out << "OLD.hex: zero bytes from 0 to 0x" << QString::number(ApplicationSectionBytes - 1, 16) << "; ";
    out << "the emulator\nalso gets --trace and --dump-flash):\n\n";
    for (const Row &row : rows)
        out << "    " << commandLine(row, files) << "\n";
}

} // namespace

int compareWithOptiboot(QTextStream &out, int rounds, bool blankChip)
{
    const QString avrProgram = QStringLiteral(TARNWICK_BUILD_DIR "/tarnwick-avr");
    const QString avrdude = QStandardPaths::findExecutable(QStringLiteral("avrdude"));
    const QString optiboot = QStringLiteral(TARNWICK_OPTIBOOT_HEX);
    QString missing;
    // Only the first missing prerequisite is named, checked in this order.
    if (avrdude.isEmpty())
        missing = QStringLiteral("avrdude is not installed (Debian: avrdude)");
    else if (optiboot.isEmpty() || !QFileInfo::exists(optiboot))
        missing = QStringLiteral("optiboot was not built (its source, Debian: arduino-core-avr, and avr-gcc)");
    else if (!QFileInfo::exists(avrProgram))
        missing = QStringLiteral("no %1 (it needs libsimavr-dev and libelf-dev)").arg(avrProgram);
    else if (!QFileInfo::exists(firmwareFile(QStringLiteral("tarnwick-boot-atmega328p.hex"))))
        missing = QStringLiteral("our bootloader was not built (it needs gcc-avr and avr-libc)");
    // Returns before any temporary folder or file exists.
    if (!missing.isEmpty()) {
        out << "The comparison with avrdude and optiboot is skipped: " << missing << ".\n";
        return SkippedStatus;
    }

    // The 28 KiB demo application nearly fills the application section; the
    // 16 KiB one stands in for it where it is not built.
    QString application = firmwareFile(QStringLiteral("tarnwick-demo-28k.hex"));
    // When neither demo application was built, readHexData below reports the error.
    if (!QFileInfo::exists(application))
        application = firmwareFile(QStringLiteral("tarnwick-demo-16k.hex"));
    QString error;
    const std::optional<HexData> file = readHexData(application, &error);
    if (!file) {
        out << error << "\n";
        return 1;
    }
    // For example, 28672 bytes of data give 28.0 KiB.
    const double kib = double(file->byteCount()) / 1024;
    // Unless asked for a blank chip, the chip holds an earlier application,
    // as a board flashed again does: zero bytes, so that every page the file
    // writes must be erased first. On a blank chip our bootloader skips the
    // erases, which optiboot never does.
    QTemporaryDir folder;
    Files files{application, {}};
    if (!blankChip) {
        files.oldApplication = folder.filePath(QStringLiteral("old-application.hex"));
        HexFileBuilder old;
        // 0x7000 zero bytes (28672) from address 0 fill the whole application section.
        old.addData(0, QByteArray(ApplicationSectionBytes, '\0'));
        if (!old.writeFile(files.oldApplication, &error)) {
            out << error << "\n";
            return 1;
        }
    }
    QList<Row> rows = comparedRows(avrdude, files);

    out << QStringLiteral("Flashing %1 (%2 bytes of application data, %3 KiB) into the emulated ATmega328P\n"
                          "(tarnwick-avr: real time, page erases and writes timed, a fresh chip for every run, %4);\n"
                          "%5 round(s), the rows interleaved in each; medians; every run's flash checked.\n\n")
               .arg(shown(application))
               .arg(file->byteCount())
               .arg(kib, 0, 'f', 1)
               .arg(blankChip ? QStringLiteral("blank")
                              : QStringLiteral("holding\nan earlier application that every page written must erase"))
               .arg(rounds);
    // Flushed so the heading appears before the rounds, which take a long time.
    out.flush();

    for (int round = 1; round <= rounds; ++round) {
        for (qsizetype r = 0; r < rows.size(); ++r) {
            Row &row = rows[r];
            if (!row.unavailable.isEmpty())
                continue;
            // Each run gets its own path in the temporary folder, e.g. round 2 of row 3 uses
            // "round2-row3".
            const FlashRun run = runFlash(row.setup, avrProgram, *file,
                                          folder.filePath(QStringLiteral("round%1-row%2").arg(round).arg(r)));
            // The first failed run ends the whole comparison with status 1, and no table is
            // printed for the runs before it.
            if (!run.error.isEmpty()) {
                out << QStringLiteral("%1, round %2: %3\n").arg(row.label).arg(round).arg(run.error);
                return 1;
            }
            row.runs.append(run);
        }
    }
    report(out, rows, kib, files);
    out << "\nData phase: for tarnwick, from the first byte of the first data record to the end record's answer;\n"
           "for avrdude, from the first byte of the first flash page write to the last one's answer. Wire time:\n"
           "the characters that crossed the wire in that phase, both ways, 10 bits each at the row's rate.\n"
           "Whole command: the host's process from its start to its exit.\n";
    return 0;
}
