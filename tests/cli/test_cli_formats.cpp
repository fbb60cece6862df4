// tarnwick-cli with firmware files other than Intel HEX, against the
// simulated target on a pseudo-terminal: ELF, S-record and raw binary files
// reach the target's memories as the bytes they describe, in Intel HEX
// records, and a file that cannot be converted is refused before the port
// is opened. The ELF and S-record files are made by objcopy in the test.

#include "sim/simulator_thread.h"
#include "support/cli_test_files.h"
#include "support/elf_file_builder.h"
#include "support/file_helpers.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

CliResult runCli(const QStringList &arguments)
{
    return runCliProgram(cliProgram(), arguments, 60000);
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs a tool in dir; what went wrong, or empty.
QString runTool(const QString &dir, const QString &tool, const QStringList &arguments)
{
    const QString program = QStandardPaths::findExecutable(tool);
    if (program.isEmpty())
        return tool + QStringLiteral(" is not installed");
    QProcess process;
    process.setWorkingDirectory(dir);
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return tool + QStringLiteral(": ") + QString::fromLocal8Bit(process.readAllStandardError());
    return {};
}

// What the target's flash holds after bytes were written from address on
// into a blank one.
QByteArray flashWith(quint32 address, const QByteArray &bytes)
{
    return QByteArray(qsizetype(address), char(0xFF)) + bytes;
}

QByteArray madeElf(quint16 machine, const QList<ElfLayout::Piece> &pieces)
{
    ElfLayout layout;
    layout.machine = machine;
    layout.pieces = pieces;
    return elfFileBytes(layout);
}

} // namespace

class TestCliFormats : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    // Holds NUL and line-end bytes, as any binary image does.
    const QByteArray m_image = patternBytes(700, 3) + QByteArray("\0\n\r\0", 4) + patternBytes(300, 4);

private slots:
    void initTestCase()
    {
        QVERIFY2(QFile::exists(cliProgram()), qPrintable(cliProgram() + " is not built"));
        QVERIFY(m_dir.isValid());
        QFile image(m_dir.filePath(QStringLiteral("image.bin")));
        QVERIFY(image.open(QIODevice::WriteOnly) && image.write(m_image) == m_image.size());
    }

    // Each kind of file reaches the flash as the bytes it describes; the
    // trace shows Intel HEX records of 16 data bytes going out.
    void sentAsTheirBytes_data()
    {
        QTest::addColumn<QString>("tool");  // makes the file from image.bin, or nothing
        QTest::addColumn<QStringList>("toolArguments");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("more");
        QTest::addColumn<quint32>("address");  // where the image's bytes are expected
        QTest::newRow("ELF, 32-bit big-endian, section at 0x1200")
            << "objcopy"
            << QStringList{"-I", "binary", "-O", "elf32-big", "--change-section-address", ".data=0x1200", "image.bin", "be.elf"}
            << "be.elf" << QStringList() << quint32(0x1200);
        QTest::newRow("ELF, 64-bit little-endian, unchecked")
            << "objcopy"
            << QStringList{"-I", "binary", "-O", "elf64-little", "--change-section-address", ".data=0x40", "image.bin", "le.elf"}
            << "le.elf" << QStringList{"--no-check"} << quint32(0x40);
        QTest::newRow("S-records with 24-bit addresses")
            << "objcopy"
            << QStringList{"-I", "binary", "-O", "srec", "--srec-forceS3", "--change-addresses", "0x300", "image.bin", "app.srec"}
            << "app.srec" << QStringList() << quint32(0x300);
        QTest::newRow("raw binary, at 0 by default") << "" << QStringList() << "image.bin" << QStringList() << quint32(0);
        QTest::newRow("raw binary at --flash-address")
            << "" << QStringList() << "image.bin" << QStringList{"--flash-address", "0x1F0"} << quint32(0x1F0);
    }
    void sentAsTheirBytes()
    {
        QFETCH(QString, tool);
        QFETCH(QStringList, toolArguments);
        QFETCH(QString, file);
        QFETCH(QStringList, more);
        QFETCH(quint32, address);
        if (!tool.isEmpty()) {
            const QString made = runTool(m_dir.path(), tool, toolArguments);
            QVERIFY2(made.isEmpty(), qPrintable(made));
        }
        auto target = startSimulator();
        QTemporaryDir dir;
        const QString trace = dir.filePath(QStringLiteral("trace.txt"));
        const CliResult result = runCli(QStringList{"--port", target->devicePath(), "--flash", m_dir.filePath(file),
                                                    "--trace", trace, "--quiet"}
                                        + more);
        QVERIFY2(result.exitCode == 0, qPrintable(describe(result)));
        QCOMPARE(target->flashImage(), flashWith(address, m_image));

        // 16 bytes a record from the first address on (one record more when
        // it is not a multiple of 16, none across one), then the start
        // address when the file has one, and the end.
        const QByteArrayList records = sentRecords(trace);
        const auto dataRecords = std::count_if(records.cbegin(), records.cend(), [](const QByteArray &record) {
            return record.mid(7, 2) == "00";
        });
        QCOMPARE(int(dataRecords), int((address % 16 + m_image.size() + 15) / 16));
        QVERIFY(records.constFirst().startsWith(":10"));
        QCOMPARE(records.constLast(), QByteArray(":00000001FF"));
    }

    // An AVR program's ELF given as both files: its .text and .data go to
    // the flash, its .eeprom section to the EEPROM, as avr-objcopy splits
    // them.
    void avrElfFillsBothMemories()
    {
        const QString elf = qEnvironmentVariable("TARNWICK_BUILD_DIR") + QStringLiteral("/firmware/avr/tarnwick-demo-4k.elf");
        if (!QFile::exists(elf))
            QSKIP("the AVR demo application is not built (no avr-gcc)");
        QString made = runTool(m_dir.path(), QStringLiteral("avr-objcopy"),
                               {"-R", ".eeprom", "-O", "binary", elf, "demo-flash.bin"});
        QVERIFY2(made.isEmpty(), qPrintable(made));
        made = runTool(m_dir.path(), QStringLiteral("avr-objcopy"), {"-j", ".eeprom", "-O", "binary", elf, "demo.eep.bin"});
        QVERIFY2(made.isEmpty(), qPrintable(made));

        auto target = startSimulator();
        const CliResult result = runCli({"--port", target->devicePath(), "--flash", elf, "--eeprom", elf, "--quiet"});
        QVERIFY2(result.exitCode == 0, qPrintable(describe(result)));
        QCOMPARE(target->flashImage(), readAll(m_dir.filePath("demo-flash.bin")));
        QCOMPARE(target->eepromImage(), readAll(m_dir.filePath("demo.eep.bin")));
    }

    // The compiler's loop with a program that keeps nothing in the EEPROM
    // (avr-gcc writes no .eeprom section): named for the flash alone it goes
    // to the chip; named for the EEPROM too, it is a file error that names
    // the file and says how its flash goes.
    void avrElfWithoutEeprom_data()
    {
        QTest::addColumn<bool>("forTheEeprom");     // --eeprom app.elf as well
        QTest::addColumn<bool>("forTheFlash");      // --flash app.elf
        QTest::newRow("--flash app.elf: its flash sent") << false << true;
        QTest::newRow("--flash app.elf --eeprom app.elf: refused, the form that works named") << true << true;
        QTest::newRow("--eeprom app.elf alone: refused, the form that works named") << true << false;
    }
    void avrElfWithoutEeprom()
    {
        QFETCH(bool, forTheEeprom);
        QFETCH(bool, forTheFlash);
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath(QStringLiteral("app.c")),
                          "volatile unsigned char counter;\nint main(void) { for (;;) ++counter; }\n"));
        QString made = runTool(dir.path(), QStringLiteral("avr-gcc"),
                               {"-mmcu=atmega328p", "-DF_CPU=16000000UL", "-Os", "-o", "app.elf", "app.c"});
        if (made.startsWith(QLatin1String("avr-gcc is not installed")))
            QSKIP("avr-gcc is not installed");
        QVERIFY2(made.isEmpty(), qPrintable(made));
        made = runTool(dir.path(), QStringLiteral("avr-objcopy"), {"-O", "binary", "app.elf", "app.bin"});
        QVERIFY2(made.isEmpty(), qPrintable(made));
        const QString elf = dir.filePath(QStringLiteral("app.elf"));

        auto target = startSimulator();
        QStringList arguments{"--port", target->devicePath(), "--quiet"};
        if (forTheFlash)
            arguments << "--flash" << elf;
        if (forTheEeprom)
            arguments << "--eeprom" << elf;
        const CliResult result = runCli(arguments);
        if (!forTheEeprom) {
            QVERIFY2(result.exitCode == 0, qPrintable(describe(result)));
            QCOMPARE(target->flashImage(), readAll(dir.filePath(QStringLiteral("app.bin"))));
            return;
        }
        QVERIFY2(result.exitCode == 6, qPrintable(describe(result)));
        const QStringList lines = result.err.split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines.at(0), QStringLiteral("tarnwick-cli: ") + elf
                                  + QStringLiteral(": no EEPROM data: the program has no .eeprom section (read as ELF)"));
        QCOMPARE(lines.at(1), QStringLiteral("tarnwick-cli: %1 holds no EEPROM data; its flash goes with --flash %1 "
                                             "alone (an ELF file goes with --eeprom too only when its program has an "
                                             ".eeprom section)")
                                  .arg(elf));
        QCOMPARE(lines.at(2), QStringLiteral("tarnwick-cli: nothing was sent"));
        QVERIFY(target->waitUntilDrained(2000));
        QCOMPARE(target->received(), QByteArray());
    }

    // Refused before the port is opened, with the file, the line and the
    // format named, checked or not.
    void refusedBeforeThePort_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("more");
        QTest::addColumn<QString>("problem");  // after "<file>: ", or its start
        QTest::newRow("S-record checksum") << QByteArray("S00600004844521B\nS107010001020304EE\nS9030000FC\n")
                                          << QStringList() << "line 2: checksum EE, should be ED (read as S-record)";
        QTest::newRow("S-record checksum, re-blocked, unchecked")
            << QByteArray("S107010001020304EE\n") << QStringList{"--no-check", "--record-bytes", "32"}
            << "line 1: checksum EE, should be ED (read as S-record)";
        QTest::newRow("ELF cut short")
            << QByteArray("\x7f" "ELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x53\x00", 20)
            << QStringList() << "not an ELF file: ";  // libelf's words follow
        // Cut short after five of its data records: they alone would be
        // sent, and the run end as a success.
        QTest::newRow("S-record without its end record")
            << QByteArray("S00600004844521B\n"
                          "S1130000000102030405060708090A0B0C0D0E0F74\nS1130010101112131415161718191A1B1C1D1E1F64\n"
                          "S1130020202122232425262728292A2B2C2D2E2F54\nS1130030303132333435363738393A3B3C3D3E3F44\n"
                          "S1130040404142434445464748494A4B4C4D4E4F34\n")
            << QStringList() << "no end record (S7, S8 or S9) after line 6; the file may be cut short (read as S-record)";
        QTest::newRow("S-records, two lines with different bytes at one address")
            << QByteArray("S107010001020304ED\nS105010203AA4A\nS9030000FC\n") << QStringList()
            << "line 2: puts AA at 0x103, where line 1 put 04 (read as S-record)";
        const ElfLayout::Piece text{".text", 0, 0, QByteArray("\x01\x02\x03\x04", 4)};
        QTest::newRow("ELF, an AVR program's section across 4 GiB")
            << madeElf(ElfLayout::Avr, {text, {".high", 0xFFFFFFF0, 0xFFFFFFF0, QByteArray(32, 'h')}})
            << QStringList() << ".high loads at 0xfffffff0, beyond the 4 GiB an Intel HEX file can address (read as ELF)";
        QTest::newRow("ELF, two sections with different bytes at one address, unchecked")
            << madeElf(ElfLayout::Avr, {text, {".data", 2, 2, QByteArray("\x03\xAA", 2)}})
            << QStringList{"--no-check", "--record-bytes", "32"}
            << ".data puts AA at 0x3, where .text put 04 (read as ELF)";
        QTest::newRow("binary past 4 GiB") << QByteArray("\0\1\2\3", 4) << QStringList{"--flash-address", "0xFFFFFFFE"}
                                           << "4 bytes at 0xfffffffe run past the 4 GiB an Intel HEX file can address "
                                              "(read as raw binary)";
    }
    void refusedBeforeThePort()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, more);
        QFETCH(QString, problem);
        const QString path = m_dir.filePath(QStringLiteral("refused.fw"));
        QVERIFY(writeFile(path, content));
        auto target = startSimulator();
        const CliResult result = runCli(QStringList{"--port", target->devicePath(), "--flash", path} + more);
        QVERIFY2(result.exitCode == 6, qPrintable(describe(result)));
        QVERIFY2(result.err.contains(QStringLiteral("tarnwick-cli: ") + path + QStringLiteral(": ") + problem),
                 qPrintable(result.err));
        QVERIFY2(result.err.contains(QStringLiteral("tarnwick-cli: nothing was sent\n")), qPrintable(result.err));
        QVERIFY(target->waitUntilDrained(2000));
        QCOMPARE(target->received(), QByteArray());
    }

    // An ELF file for another machine than the AVR is sent as read at its
    // physical addresses, with no split into flash and EEPROM; --verbose
    // says so, naming the file and the machine.
    void otherMachineTold_data()
    {
        QTest::addColumn<quint16>("machine");
        QTest::addColumn<bool>("verbose");
        QTest::addColumn<bool>("told");
        QTest::newRow("ARM, --verbose") << ElfLayout::Arm << true << true;
        QTest::newRow("ARM, not verbose") << ElfLayout::Arm << false << false;
        QTest::newRow("AVR, --verbose") << ElfLayout::Avr << true << false;
    }
    void otherMachineTold()
    {
        QFETCH(quint16, machine);
        QFETCH(bool, verbose);
        QFETCH(bool, told);
        const QString path = m_dir.filePath(QStringLiteral("machine.elf"));
        QVERIFY(writeFile(path, madeElf(machine, {{".text", 0x40, 0x40, m_image}})));
        auto target = startSimulator();
        const CliResult result = runCli(QStringList{"--port", target->devicePath(), "--flash", path, "--quiet"}
                                        + (verbose ? QStringList{"--verbose"} : QStringList()));
        QVERIFY2(result.exitCode == 0, qPrintable(describe(result)));
        QCOMPARE(target->flashImage(), flashWith(0x40, m_image));
        const QString line = QStringLiteral("tarnwick-cli: %1: an ELF file for ARM (machine 40), not the AVR: read at "
                                            "its physical addresses, without the AVR's split into flash and EEPROM\n")
                                 .arg(path);
        QVERIFY2(result.err.contains(line) == told, qPrintable(result.err));
        QVERIFY2(result.err.contains(QStringLiteral("not the AVR")) == told, qPrintable(result.err));
    }

    void flashAddressRefused_data()
    {
        QTest::addColumn<QString>("value");
        for (const char *value : {"0x", "-1", "+5", "0x100000000", "12ab", "0x 10", ""})
            QTest::newRow(value) << QString::fromLatin1(value);
    }
    void flashAddressRefused()
    {
        QFETCH(QString, value);
        const CliResult result = runCli({"--port", "/dev/null", "--flash", m_dir.filePath("image.bin"),
                                         "--flash-address", value});
        QVERIFY2(result.exitCode == 64, qPrintable(describe(result)));
        QVERIFY2(result.err.contains(QStringLiteral("--flash-address ") + value + QStringLiteral(": say a byte address")),
                 qPrintable(result.err));
    }
};

QTEST_GUILESS_MAIN(TestCliFormats)
#include "test_cli_formats.moc"
