// A board's own serial number (--serial-at) and its record in the record
// store (--records sqlite:...), against the simulated target on a
// pseudo-terminal: the target's memory holds the number where it was asked,
// in the format asked, and the rest of the image is the file's; numbers are
// never given twice, several boards at once included; a board that fails
// leaves its number spent.

#include "records/record_store.h"
#include "sim/simulator_thread.h"
#include "support/cli_test_files.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonArray>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

// Every run here gets 120000 ms, two minutes, as the limit handed to runCliProgram. The runs in
// this file can flash four boards in one process, or wait on boards that take a while to appear.
CliResult runCli(const QStringList &arguments)
{
    return runCliProgram(cliProgram(), arguments, 120000);
}

// A run's standard output is parsed as one JSON document and its top-level object is taken. Output
// that is not a JSON object gives an empty QJsonObject, so the value() checks that follow fail
// with a comparison rather than crash.
QJsonObject recordOf(const CliResult &result)
{
    return QJsonDocument::fromJson(result.out.toUtf8()).object();
}

} // namespace

// Runs the built tarnwick-cli against simulated targets and a fresh SQLite record store per test.
// Each test then compares three things: the target's memory images, the JSON record printed by
// --json, and the store's number account as read back afterwards.
class TestCliSerialNumbers : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // The flash file is 300 bytes and the EEPROM file is 64. The placement rows depend on these
    // sizes: eeprom:63 straddles the EEPROM file's end, and flash:0x7F00 lies far beyond the flash
    // file.
    const QByteArray m_flash = patternBytes(300, 5);
    const QByteArray m_eeprom = patternBytes(64, 6);
    QString m_flashFile;
    QString m_eepromFile;
    // An AVR program's ELF file without EEPROM data, made by avr-gcc; empty
    // when avr-gcc is not installed.
    QString m_noEepromElf;
    // Counts the stores made so far, so that every call to newStore names a database file no
    // earlier test has used.
    int m_stores = 0;

    // The pre-increment makes the first store store1.sqlite, the next store2.sqlite, and so on. No
    // test sees numbers that another test took.
    QString newStore()
    {
        return QStringLiteral("sqlite:") + m_dir.filePath(QStringLiteral("store%1.sqlite").arg(++m_stores));
    }

    // Opens the store after the CLI process has ended and returns its number account. That account
    // holds the used, spent and taken lists and the next number, and the tests check them against
    // what the run should have done.
    NumberAccount accountOf(const QString &store)
    {
        QString problem;
        RecordStore records(*readStoreLocation(store, &problem));
        records.open();
        return records.numbers();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_flashFile = writeHexFile(m_dir, QStringLiteral("app.hex"), m_flash);
        m_eepromFile = writeHexFile(m_dir, QStringLiteral("data.eep"), m_eeprom);
        // avr-gcc is optional. Without it, m_noEepromElf stays empty and the ELF row of
        // stationRefusedBeforeAnyBoard skips itself.
        const QString compiler = QStandardPaths::findExecutable(QStringLiteral("avr-gcc"));
        if (compiler.isEmpty())
            return;
        const QString source = m_dir.filePath(QStringLiteral("app.c"));
        QFile program(source);
        QVERIFY(program.open(QIODevice::WriteOnly));
        // The program is an endless empty loop with no EEPROM variables, so the linked ELF carries
        // flash code but no EEPROM data.
        program.write("int main(void) { for (;;) {} }\n");
        program.close();
        const QString elf = m_dir.filePath(QStringLiteral("app.elf"));
        QVERIFY(QProcess::execute(compiler, {"-mmcu=atmega328p", "-Os", "-o", elf, source}) == 0);
        m_noEepromElf = elf;
    }

    // The number lands where and as it was asked, over the file's bytes or
    // beyond them; the record names it, the file's SHA-256 and the station.
    void numberInTheImage_data()
    {
        QTest::addColumn<QStringList>("serial");
        QTest::addColumn<bool>("inEeprom");
        QTest::addColumn<int>("address");
        QTest::addColumn<QByteArray>("bytes");  // of the number 1000
        // Every row uses the number 1000, which is 0x3E8. As u32le that is E8 03 00 00. It is
        // placed at 0x10, well inside the 64-byte EEPROM file.
        QTest::newRow("EEPROM, u32le, within the file")
            << QStringList{"--serial-at", "eeprom:0x10", "--serial-format", "u32le"} << true << 0x10
            << QByteArray("\xE8\x03\x00\x00", 4);
        // At address 63 the first byte, E8, replaces the file's last byte and the second byte, 03,
        // lands one byte past the file's end. The expected image therefore grows from 64 to 65
        // bytes.
        QTest::newRow("EEPROM, u16le, across the file's end")
            << QStringList{"--serial-at", "eeprom:63", "--serial-format", "u16le"} << true << 63
            << QByteArray("\xE8\x03", 2);
        // ascii:8 writes the number as eight zero-padded decimal digits. The address 0x7F00 is
        // 32512, far past the 300-byte flash file, so the bytes in between are expected to read
        // 0xFF.
        QTest::newRow("flash, ascii:8, beyond the file")
            << QStringList{"--serial-at", "flash:0x7F00", "--serial-format", "ascii:8"} << false << 0x7F00
            << QByteArray("00001000");
        // Big-endian puts the same 0x3E8 most significant byte first: 00 00 03 E8.
        QTest::newRow("flash, u32be") << QStringList{"--serial-at", "flash:0x20"} + QStringList{"--serial-format", "u32be"}
                                      << false << 0x20 << QByteArray("\x00\x00\x03\xE8", 4);
    }
    void numberInTheImage()
    {
        QFETCH(QStringList, serial);
        QFETCH(bool, inEeprom);
        QFETCH(int, address);
        QFETCH(QByteArray, bytes);
        const QString store = newStore();
        auto target = startSimulator();
        // --serial-start 1000 makes 1000 the first number this fresh store gives out, which is why
        // every row's bytes encode 1000.
        const CliResult result = runCli(QStringList{"--port", target->devicePath(), "--flash", m_flashFile, "--eeprom",
                                                    m_eepromFile, "--records", store, "--serial-start", "1000",
                                                    "--station-name", "line-1", "--operator", "Ana", "--json"}
                                        + serial);
        QVERIFY2(result.exitCode == 0, qPrintable(describe(result)));
        const QByteArray file = inEeprom ? m_eeprom : m_flash;
        QByteArray expected = file;
        // The expected image is the file padded with 0xFF up to the end of the number, then the
        // number copied over it. For flash:0x7F00 with ascii:8, 300 < 32512 + 8, so 32220 bytes of
        // 0xFF are appended. For eeprom:63 with u16le, one byte is appended.
        if (expected.size() < address + bytes.size())
            expected.append(QByteArray(address + bytes.size() - expected.size(), char(0xFF)));
        expected.replace(address, bytes.size(), bytes);
        QCOMPARE(inEeprom ? target->eepromImage() : target->flashImage(), expected);
        // The memory that did not get the number must hold exactly its own file, with no padding
        // and no stray bytes.
        QCOMPARE(inEeprom ? target->flashImage() : target->eepromImage(), inEeprom ? m_flash : m_eeprom);

        const QJsonObject record = recordOf(result);
        QCOMPARE(record.value("serial_number").toInteger(), 1000);
        QCOMPARE(record.value("station").toString(), QStringLiteral("line-1"));
        QCOMPARE(record.value("operator").toString(), QStringLiteral("Ana"));
        // Only the length of the hash at index 1 of the files array is checked: 64 characters is a
        // hex-written SHA-256.
        QCOMPARE(record.value("files").toArray().at(1).toObject().value("sha256").toString().size(), 64);
        QVERIFY(!record.value("time_stamp").toString().isEmpty());
        const NumberAccount account = accountOf(store);
        // One successful board leaves exactly one used number and nothing spent or taken.
        QCOMPARE(account.used, QList<qint64>{1000});
        QVERIFY(account.spent.isEmpty() && account.taken.isEmpty());
    }

    // Four boards at once, in processes of their own, each take a number
    // from the one store: all different, all accounted for, each in its own
    // board.
    void severalBoardsAtOnce()
    {
        const QString store = newStore();
        std::vector<std::unique_ptr<SimulatorThread>> targets;
        QStringList arguments;
        // One process is given four --port options, one for each simulator. The same four targets
        // are reused in every round, so each board is overwritten three times.
        for (int i = 0; i < 4; ++i) {
            targets.push_back(startSimulator());
            arguments << "--port" << targets.back()->devicePath();
        }
        // Three rounds of four boards take twelve numbers in all. --on-error stop lets a round end
        // instead of asking a question.
        for (int round = 0; round < 3; ++round) {
            const CliResult result = runCli(arguments + QStringList{"--on-error", "stop", "--flash", m_flashFile,
                                                                    "--eeprom", m_eepromFile, "--records", store,
                                                                    "--serial-at", "eeprom:0", "--quiet"});
            QVERIFY2(result.exitCode == 0, qPrintable(describe(result)));
        }
        const NumberAccount account = accountOf(store);
        QCOMPARE(account.used.size(), 12);
        // Converting to a set catches duplicates: twelve used entries with twelve distinct values
        // means no number was given twice.
        QCOMPARE(QSet<qint64>(account.used.cbegin(), account.used.cend()).size(), 12);
        QCOMPARE(account.used.constFirst(), qint64(1));
        QCOMPARE(account.used.constLast(), qint64(12));
        QSet<qint64> inBoards;
        for (const auto &target : targets) {
            const QByteArray eeprom = target->eepromImage();
            // Reads back the u32le number at EEPROM address 0, the default format here, least
            // significant byte first. quint32 is applied before the last shift so that the shift
            // into bit 24 does not go through a signed int.
            const quint32 number = quint8(eeprom.at(0)) | quint8(eeprom.at(1)) << 8 | quint8(eeprom.at(2)) << 16
                | quint32(quint8(eeprom.at(3))) << 24;
            inBoards.insert(number);
            // Everything after the four number bytes must still be the EEPROM file's own data.
            QCOMPARE(eeprom.mid(4), m_eeprom.mid(4));
        }
        // Each board holds the number of its last round.
        QCOMPARE(inBoards.size(), 4);
        // The last round takes 9 to 12 once rounds 1 and 2 have used 1 to 8. Four distinct values
        // in that range means each board kept its own last number.
        for (qint64 number : inBoards)
            QVERIFY(number >= 9 && number <= 12);
    }

    // A board that fails keeps its number spent, with its outcome; the next
    // board gets the next number.
    void failedBoardSpendsItsNumber()
    {
        const QString store = newStore();
        SimOptions options;
        options.faults.pageErrorRecord = 3;
        auto failing = startSimulator(options);
        const CliResult failed = runCli({"--port", failing->devicePath(), "--flash", m_flashFile, "--eeprom",
                                         m_eepromFile, "--records", store, "--serial-at", "eeprom:0", "--on-error",
                                         "stop", "--quiet"});
        QVERIFY2(failed.exitCode != 0, qPrintable(describe(failed)));
        auto good = startSimulator();
        const CliResult passed = runCli({"--port", good->devicePath(), "--flash", m_flashFile, "--eeprom", m_eepromFile,
                                         "--records", store, "--serial-at", "eeprom:0", "--quiet"});
        QVERIFY2(passed.exitCode == 0, qPrintable(describe(passed)));
        const NumberAccount account = accountOf(store);
        // Number 1 went to the failing board and stays spent. It is not handed out again, so the
        // good board that follows gets 2.
        QCOMPARE(account.spent, QList<qint64>{1});
        QCOMPARE(account.used, QList<qint64>{2});
        QString problem;
        RecordStore records(*readStoreLocation(store, &problem));
        records.open();
        const QList<BoardRecord> boards = records.boards();
        // The store keeps a record for the failed board as well, in order: the failure first with
        // its reason, then the success.
        QCOMPARE(boards.size(), 2);
        QVERIFY(boards.at(0).outcome != QLatin1String("success"));
        QCOMPARE(boards.at(0).reason, QStringLiteral("page error on line 3 of the EEPROM file"));
        QCOMPARE(boards.at(1).outcome, QStringLiteral("success"));
    }

    // --history lists the store's boards with their numbers and results,
    // picks them by serial number and firmware, and sums up the yield.
    void historyOfTheStore()
    {
        const QString store = newStore();
        SimOptions failing;
        // Of the three boards, only the middle one fails, on record 2. That gives serials 1 PASS,
        // 2 FAIL and 3 PASS in the history.
        failing.faults.pageErrorRecord = 2;
        const QList<SimOptions> boards{SimOptions(), failing, SimOptions()};
        QString flashSha;
        for (const SimOptions &options : boards) {
            auto target = startSimulator(options);
            const CliResult result = runCli({"--port", target->devicePath(), "--flash", m_flashFile, "--eeprom",
                                             m_eepromFile, "--records", store, "--serial-at", "eeprom:0",
                                             "--station-name", "line-7", "--on-error", "stop", "--json", "--quiet"});
            // Every run sends the same flash file, so the hash taken from the last run serves for
            // all three lines.
            flashSha = recordOf(result).value("files").toArray().at(1).toObject().value("sha256").toString();
        }
        QCOMPARE(flashSha.size(), 64);

        const CliResult all = runCli({"--history", "--records", store});
        QVERIFY2(all.exitCode == 0, qPrintable(describe(all)));
        // The plain listing is one line per board, a line with the count, then one yield line for
        // each firmware and station.
        const QStringList lines = all.out.split(u'\n', Qt::SkipEmptyParts);
        QVERIFY2(lines.size() >= 5, qPrintable(all.out));
        QVERIFY(lines.at(0).contains(QStringLiteral("  line-7  ")) && lines.at(0).contains(QStringLiteral("  1  PASS  ")));
        QVERIFY(lines.at(1).contains(QStringLiteral("  2  FAIL  "))
                && lines.at(1).endsWith(QStringLiteral("page error on line 2 of the EEPROM file")));
        QVERIFY(lines.at(2).contains(QStringLiteral("  3  PASS  ")) && lines.at(2).contains(flashSha.left(12)));
        QCOMPARE(lines.at(3), QStringLiteral("3 boards"));
        // Two passes out of three boards is 66.67 %, shown to one decimal as 66.7 %.
        QCOMPARE(lines.at(4), QStringLiteral("firmware %1 on line-7: 2 pass, 1 fail (66.7 % yield)").arg(flashSha.left(12)));

        // The --serial 2 filter keeps one board. The yield and failure summaries in the JSON then
        // count only that failed board.
        const CliResult one = runCli({"--history", "--records", store, "--serial", "2", "--json"});
        QVERIFY2(one.exitCode == 0, qPrintable(describe(one)));
        const QJsonObject history = recordOf(one);
        QCOMPARE(history.value("boards").toArray().size(), 1);
        QCOMPARE(history.value("boards").toArray().at(0).toObject().value("serial_number").toInteger(), 2);
        QCOMPARE(history.value("yield").toArray().at(0).toObject().value("fail").toInt(), 1);
        QCOMPARE(history.value("failures").toArray().at(0).toObject().value("boards").toInt(), 1);

        // Eight uppercased hex digits of the hash still select all three boards, so --firmware
        // matches a prefix of the hash and ignores case.
        const CliResult byFirmware = runCli({"--history", "--records", store, "--firmware", flashSha.left(8).toUpper(),
                                             "--json"});
        QCOMPARE(recordOf(byFirmware).value("boards").toArray().size(), 3);
        const CliResult none = runCli({"--history", "--records", store, "--firmware", "0123", "--json"});
        // A hash that really begins with 0123 would match, so the expectation follows the hash
        // instead of assuming no match.
        QCOMPARE(recordOf(none).value("boards").toArray().size(), flashSha.startsWith("0123") ? 3 : 0);
    }

    // Who flashed each board: the history's line names the operator after
    // the station ("-" for none), and its JSON holds the name as kept.
    void historyNamesTheOperator_data()
    {
        QTest::addColumn<QString>("operatorName");
        QTest::addColumn<QString>("shown");  // between the station and the port
        QTest::newRow("an operator") << "Ana" << "Ana";
        QTest::newRow("a name of two words") << "Ana Lima" << "Ana Lima";
        QTest::newRow("none given") << "" << "-";
    }
    // The board record is written straight into the store rather than through a download. That
    // keeps the time, port and duration fixed, so the whole history line can be compared exactly.
    void historyNamesTheOperator()
    {
        QFETCH(QString, operatorName);
        QFETCH(QString, shown);
        const QString store = newStore();
        {
            QString problem;
            RecordStore records(*readStoreLocation(store, &problem));
            records.open();
            BoardRecord board;
            // A fixed UTC time gives the history line a known first column, 2026-12-13T10:20:30Z.
            board.time = QDateTime(QDate(2026, 12, 13), QTime(10, 20, 30), Qt::UTC);
            board.station = QStringLiteral("line-7");
            board.operatorName = operatorName;
            board.port = QStringLiteral("usb:0403:6001");
            board.outcome = QStringLiteral("success");
            board.serialNumber = 42;
            board.seconds = 2.5;
            records.addBoard(board);
        }
        const CliResult lines = runCli({"--history", "--records", store});
        QVERIFY2(lines.exitCode == 0, qPrintable(describe(lines)));
        // Only the operator column changes between rows. An empty name is shown as "-", so the
        // columns still line up.
        QCOMPARE(lines.out.split(u'\n').value(0),
                 QStringLiteral("2026-12-13T10:20:30Z  line-7  %1  usb:0403:6001  42  PASS  -  2.5 s").arg(shown));

        const CliResult json = runCli({"--history", "--records", store, "--json"});
        QVERIFY2(json.exitCode == 0, qPrintable(describe(json)));
        const QJsonObject board = recordOf(json).value("boards").toArray().at(0).toObject();
        QVERIFY2(board.contains("operator"), qPrintable(json.out));
        // The JSON keeps the operator as it was stored: an empty string stays empty and does not
        // become "-".
        QCOMPARE(board.value("operator").toString(), operatorName);
    }

    // Refused before the port is touched; a number the format cannot hold is
    // known only once it is taken, and is spent.
    void refused_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("problem");
        QTest::addColumn<bool>("numberSpent");
        // The address is echoed back normalised as 0x0, whatever form it was given in.
        QTest::newRow("no EEPROM file for the number")
            << QStringList{"--flash", "%FLASH", "--serial-at", "eeprom:0"}
            << "--serial-at eeprom:0x0: no EEPROM file is sent for the number to go into" << false;
        // 70000 is above 65535, the largest u16le value. The number has to be taken from the store
        // before this can be found, so it ends up spent.
        QTest::newRow("a number the format cannot hold")
            << QStringList{"--flash", "%FLASH", "--serial-at", "flash:0x100", "--serial-format", "u16le",
                           "--serial-start", "70000"}
            << "serial number 70000 does not fit u16le: it needs more than 2 bytes" << true;
        // Its last bytes would wrap to address 0: the number would be cut.
        QTest::newRow("flash, a place whose bytes run past 4 GiB")
            << QStringList{"--flash", "%FLASH", "--serial-at", "flash:0xFFFFFFFE", "--serial-format", "u32le"}
            << "--serial-at flash:0xfffffffe: u32le takes 4 bytes, which run past the 4 GiB an Intel HEX file can "
               "address"
            << false;
        // Here 0xFFFFFFF9 + 8 is 0x100000001, one byte too far for the eight ASCII digits.
        QTest::newRow("EEPROM, a place whose bytes run past 4 GiB")
            << QStringList{"--flash", "%FLASH", "--eeprom", "%EEPROM", "--serial-at", "eeprom:0xFFFFFFF9",
                           "--serial-format", "ascii:8"}
            << "--serial-at eeprom:0xfffffff9: ascii:8 takes 8 bytes, which run past the 4 GiB an Intel HEX file can "
               "address"
            << false;
    }
    void refused()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, problem);
        QFETCH(bool, numberSpent);
        // The rows use %FLASH and %EEPROM placeholders because the file paths are only known once
        // initTestCase has run.
        arguments.replaceInStrings("%FLASH", m_flashFile).replaceInStrings("%EEPROM", m_eepromFile);
        const QString store = newStore();
        auto target = startSimulator();
        const CliResult result = runCli(QStringList{"--port", target->devicePath(), "--records", store} + arguments);
        // Exit code 6 is shared by every refusal in this test. The message must be a whole line of
        // its own, prefixed by the program name.
        QVERIFY2(result.exitCode == 6, qPrintable(describe(result)));
        QVERIFY2(result.err.contains(QStringLiteral("tarnwick-cli: ") + problem + u'\n'), qPrintable(result.err));
        QVERIFY2(result.err.contains(QStringLiteral("tarnwick-cli: nothing was sent\n")), qPrintable(result.err));
        // waitUntilDrained lets any bytes in flight reach the simulator first. An empty received()
        // then shows that nothing at all reached the target.
        QVERIFY(target->waitUntilDrained(2000));
        QCOMPARE(target->received(), QByteArray());
        const NumberAccount account = accountOf(store);
        // Only the format overflow spends a number. The placement refusals are caught before any
        // number is taken.
        QCOMPARE(account.spent.size(), numberSpent ? 1 : 0);
        QVERIFY(account.used.isEmpty() && account.taken.isEmpty());
    }

    // A station checks what every board would need before it waits for the
    // first: a broken file, a number with no place, a store it cannot open
    // end it at once, with nothing sent to any board.
    void stationRefusedBeforeAnyBoard_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("problem");
        QTest::newRow("a broken file") << QStringList{"--flash", "%BROKEN"} << "line 2: checksum";
        QTest::newRow("no EEPROM file for the number")
            << QStringList{"--flash", "%FLASH", "--serial-at", "eeprom:0"}
            << "--serial-at eeprom:0x0: no EEPROM file is sent for the number to go into";
        QTest::newRow("a place whose bytes run past 4 GiB")
            << QStringList{"--flash", "%FLASH", "--serial-at", "flash:0xFFFFFFFF", "--serial-format", "u16le"}
            << "--serial-at flash:0xffffffff: u16le takes 2 bytes, which run past the 4 GiB an Intel HEX file can "
               "address";
        QTest::newRow("an ELF file without EEPROM data named for the EEPROM: how its flash goes")
            << QStringList{"--flash", "%NOEEPROMELF", "--eeprom", "%NOEEPROMELF"}
            << "\ntarnwick-cli: %NOEEPROMELF holds no EEPROM data; its flash goes with --flash %NOEEPROMELF alone";
        QTest::newRow("a store it cannot reach")
            << QStringList{"--flash", "%FLASH", "--records", "postgresql://nobody@%2Fnonexistent%2Ffolder/boards"}
            << "postgresql://nobody@%2Fnonexistent%2Ffolder/boards";
    }
    void stationRefusedBeforeAnyBoard()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, problem);
        const QString broken = m_dir.filePath(QStringLiteral("broken.hex"));
        QFile file(broken);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(":10000000000102030405060708090A0B0C0D0E0F78\n:10001000101112131415161718191A1B1C1D1E1F00\n"
                   ":00000001FF\n");
        file.close();
        // The skip comes before the placeholder is replaced. Otherwise an empty m_noEepromElf
        // would turn the arguments into empty file names.
        if (arguments.contains(QStringLiteral("%NOEEPROMELF")) && m_noEepromElf.isEmpty())
            QSKIP("avr-gcc is not installed");
        arguments.replaceInStrings("%FLASH", m_flashFile).replaceInStrings("%BROKEN", broken);
        arguments.replaceInStrings("%NOEEPROMELF", m_noEepromElf);
        problem.replace(QStringLiteral("%NOEEPROMELF"), m_noEepromElf);
        // A store is added only when the row has none, so in the unreachable-PostgreSQL row that
        // URI is the only store the station sees.
        if (!arguments.contains("--records"))
            arguments << "--records" << newStore();
        auto target = startSimulator();
        // --station-count 1 and --on-error stop meet the station's own requirements, which
        // optionsRefused checks. The only refusal left is the row's problem.
        const CliResult result = runCli(QStringList{"--station", "--port", target->devicePath(), "--on-error", "stop",
                                                    "--station-count", "1"}
                                        + arguments);
        QVERIFY2(result.exitCode == 6, qPrintable(describe(result)));
        QVERIFY2(result.err.contains(problem), qPrintable(result.err));
        QVERIFY2(result.err.contains(QStringLiteral("tarnwick-cli: no board was waited for")), qPrintable(result.err));
        QVERIFY(target->waitUntilDrained(2000));
        // hostOpen false shows that the station never opened the port, not merely that it sent
        // nothing.
        QCOMPARE(target->status().hostOpen, false);
        QCOMPARE(target->received(), QByteArray());
    }

    // Waiting for a board (--wait), its number is taken when its bootloader
    // announces itself: a wait that no board ends takes none and leaves no
    // record in the store, though its own record says what happened.
    void numberTakenWhenTheBoardComes()
    {
        const QString store = newStore();
        SimOptions resetting;
        // The simulated board resets and announces its bootloader 300 ms after the port is opened,
        // the way a board does when --wait is used.
        resetting.resetAfterOpenMs = 300;
        auto board = startSimulator(resetting);
        const CliResult flashed = runCli({"--port", board->devicePath(), "--wait", "--flash", m_flashFile, "--eeprom",
                                          m_eepromFile, "--records", store, "--serial-at", "eeprom:0", "--json"});
        QVERIFY2(flashed.exitCode == 0, qPrintable(describe(flashed)));
        QCOMPARE(recordOf(flashed).value("bootloader_announced").toBool(), true);
        QCOMPARE(recordOf(flashed).value("serial_number").toInteger(), 1);
        // Number 1 sits at EEPROM address 0 as four little-endian bytes, the format used when
        // --serial-format is not given.
        QCOMPARE(board->eepromImage().left(4), QByteArray("\x01\x00\x00\x00", 4));

        auto empty = startSimulator(); // a fixture without a board: nobody announces itself
        QProcess waiting;
        waiting.start(cliProgram(), {"--port", empty->devicePath(), "--wait", "--flash", m_flashFile, "--eeprom",
                                     m_eepromFile, "--records", store, "--serial-at", "eeprom:0", "--json"});
        QVERIFY(waiting.waitForStarted(10000));
        // SIGTERM is sent only after the simulator sees the CLI holding the port open. The signal
        // therefore arrives during the wait for a board, not during start-up.
        QVERIFY(empty->waitForHost(true, 20000));
        ::kill(pid_t(waiting.processId()), SIGTERM);
        QVERIFY(waiting.waitForFinished(20000));
        // Exit code 8 goes with the interrupted outcome in the JSON record the process still
        // prints before ending.
        QCOMPARE(waiting.exitCode(), 8);
        const QJsonObject record = QJsonDocument::fromJson(waiting.readAllStandardOutput()).object();
        QCOMPARE(record.value("outcome").toString(), QStringLiteral("interrupted"));
        QCOMPARE(record.value("bootloader_announced").toBool(true), false);
        QVERIFY(!record.contains("serial_number"));
        const NumberAccount account = accountOf(store);
        QCOMPARE(account.used, QList<qint64>{1});
        QVERIFY(account.spent.isEmpty() && account.taken.isEmpty());
        // next stays at 2: the interrupted wait took no number, so the next board continues right
        // after 1.
        QCOMPARE(account.next, qint64(2));
        QString problem;
        RecordStore records(*readStoreLocation(store, &problem));
        records.open();
        // Only the flashed board has a row in the store. The interrupted wait left no board
        // record.
        QCOMPARE(records.boards().size(), 1);
    }

    void optionsRefused_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("problem");
        QTest::newRow("format without a place") << QStringList{"--serial-format", "u16le"}
                                                << "--serial-format and --serial-start need --serial-at MEMORY:ADDRESS";
        QTest::newRow("a place of no memory") << QStringList{"--serial-at", "ram:0x10"}
                                              << "--serial-at ram:0x10: say eeprom:ADDRESS or flash:ADDRESS";
        QTest::newRow("no such format") << QStringList{"--serial-at", "eeprom:0", "--serial-format", "u24le"}
                                        << "--serial-format u24le: say u16le, u32le";
        QTest::newRow("a store of another kind") << QStringList{"--records", "mysql://db/x"}
                                                 << "--records mysql://db/x: say sqlite:PATH or a postgresql:// URI";
        QTest::newRow("history filter alone") << QStringList{"--since", "2026-12-01"}
                                              << "--since, --firmware and --serial pick boards for --history";
        QTest::newRow("a station's count without a station")
            << QStringList{"--station-count", "3"} << "--station-count and --station-gap belong to --station";
        QTest::newRow("a station that would ask") << QStringList{"--station"}
                                                  << "--station: say how questions are answered with --on-error";
        QTest::newRow("a quiet gap without waiting for boards")
            << QStringList{"--station", "--on-error", "stop", "--station-gap", "1"}
            << "--station-gap is for a fixture whose adapter stays plugged in: add --wait";
        QTest::newRow("no boards per port")
            << QStringList{"--station", "--on-error", "stop", "--station-count", "0"}
            << "--station-count 0: say a number of boards per port, 1 to 1000000";
        QTest::newRow("a gap of nothing") << QStringList{"--station", "--on-error", "stop", "--wait", "--station-gap", "0"}
                                          << "--station-gap 0: say a number of seconds, 0.05 to 3600";
        QTest::newRow("a station that monitors")
            << QStringList{"--station", "--on-error", "stop", "--monitor"}
            << "--station and --monitor: the monitor watches one board";
    }
    void optionsRefused()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, problem);
        // /dev/null stands in as the port because every row is refused as a usage error, exit code
        // 64, before any port is opened.
        const CliResult result = runCli(QStringList{"--port", "/dev/null", "--flash", m_flashFile} + arguments);
        QVERIFY2(result.exitCode == 64, qPrintable(describe(result)));
        QVERIFY2(result.err.contains(QStringLiteral("tarnwick-cli: ") + problem), qPrintable(result.err));
    }
};

QTEST_GUILESS_MAIN(TestCliSerialNumbers)
#include "test_cli_serial_numbers.moc"
