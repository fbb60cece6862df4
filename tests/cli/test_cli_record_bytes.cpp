// tarnwick-cli --record-bytes against the simulated target on a
// pseudo-terminal: the target gets the files' bytes in fewer, longer records
// (or more, shorter ones), the record and the trace show the records sent,
// and a file that cannot be re-blocked is refused before the port is opened.

#include "sim/simulator_thread.h"
#include "support/cli_test_files.h"
#include "support/file_helpers.h"
#include "support/hex_file_builder.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

namespace {

CliResult runCli(const QStringList &arguments)
{
    return runCliProgram(cliProgram(), arguments, 60000);
}

int recordsOf(int bytes, int recordBytes)
{
    return (bytes + recordBytes - 1) / recordBytes;
}

} // namespace

class TestCliRecordBytes : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    // Flash: 600 bytes from 0, a start record, 300 bytes from 10000 (hex)
    // behind an extended linear address record; 16 bytes a record.
    QByteArray m_low = patternBytes(600, 7);
    QByteArray m_high = patternBytes(300, 8);
    QByteArray m_eepromData = patternBytes(100, 9);
    QString m_flashFile;
    QString m_eepromFile;
    int m_flashLines = 0;
    int m_eepromLines = 0;

private slots:
    void initTestCase()
    {
        QVERIFY2(QFile::exists(cliProgram()), qPrintable(cliProgram() + " is not built"));
        QVERIFY(m_dir.isValid());
        HexFileBuilder flash;
        flash.addData(0, m_low).addRecord(0x05, 0, QByteArray("\x00\x00\x01\x00", 4)).addData(0x10000, m_high);
        m_flashLines = int(flash.records().size());
        m_flashFile = m_dir.filePath(QStringLiteral("app.hex"));
        QString error;
        QVERIFY2(flash.writeFile(m_flashFile, &error), qPrintable(error));
        HexFileBuilder eeprom;
        eeprom.setLineEnding(HexFileBuilder::LineEnding::Lf).addData(0, m_eepromData);
        m_eepromLines = int(eeprom.records().size());
        m_eepromFile = m_dir.filePath(QStringLiteral("data.eep"));
        QVERIFY2(eeprom.writeFile(m_eepromFile, &error), qPrintable(error));
    }

    // The target's memories hold the files' bytes, sent in as many records as
    // the re-blocking makes: each run of data in records of N bytes, and the
    // start, address and end records as they were. The record and the trace
    // count and show the same records.
    void sentReblocked_data()
    {
        QTest::addColumn<int>("recordBytes");
        QTest::addColumn<QStringList>("more");
        QTest::newRow("255") << 255 << QStringList();
        QTest::newRow("255, unchecked") << 255 << QStringList{"--no-check"};
        QTest::newRow("7: more, shorter records") << 7 << QStringList();
        QTest::newRow("16: as the file has them") << 16 << QStringList();
    }

    void sentReblocked()
    {
        QFETCH(int, recordBytes);
        QFETCH(QStringList, more);
        auto target = startSimulator();
        QTemporaryDir dir;
        const QString trace = dir.filePath(QStringLiteral("trace.txt"));
        const CliResult result =
            runCli(QStringList{"--port", target->devicePath(), "--flash", m_flashFile, "--eeprom", m_eepromFile,
                               "--record-bytes", QString::number(recordBytes), "--trace", trace, "--json", "--quiet"}
                   + more);
        QVERIFY2(result.exitCode == 0, qPrintable(describe(result)));

        QByteArray flash(0x10000 + m_high.size(), char(0xFF));
        flash.replace(0, m_low.size(), m_low);
        flash.replace(0x10000, m_high.size(), m_high);
        QCOMPARE(target->flashImage(), flash);
        QCOMPARE(target->eepromImage(), m_eepromData);

        // Data records, then the start, address and end records.
        const int flashLines = recordsOf(int(m_low.size()), recordBytes) + recordsOf(int(m_high.size()), recordBytes) + 3;
        const int eepromLines = recordsOf(int(m_eepromData.size()), recordBytes) + 1;
        if (recordBytes > 16) {
            QVERIFY(flashLines < m_flashLines);
            QVERIFY(eepromLines < m_eepromLines);
        }
        QVERIFY(target->waitUntilDrained(5000));
        QCOMPARE(target->status().recordsReceived, flashLines + eepromLines);

        const QJsonObject record = QJsonDocument::fromJson(result.out.toUtf8()).object();
        const QJsonArray files = record.value("files").toArray();
        QCOMPARE(files.size(), 2);
        QCOMPARE(files.at(0).toObject().value("lines").toInt(), eepromLines);
        QCOMPARE(files.at(0).toObject().value("lines_sent").toInt(), eepromLines);
        QCOMPARE(files.at(1).toObject().value("lines").toInt(), flashLines);
        QCOMPARE(files.at(1).toObject().value("lines_sent").toInt(), flashLines);

        const QByteArrayList sent = sentRecords(trace);
        QCOMPARE(sent.size(), flashLines + eepromLines);
        QCOMPARE(sent.at(0), HexFileBuilder::record(0x00, 0, m_eepromData.left(recordBytes)));
        QCOMPARE(sent.at(eepromLines), HexFileBuilder::record(0x00, 0, m_low.left(recordBytes)));
        int longest = 0;
        for (const QByteArray &line : sent)
            longest = std::max(longest, int(QByteArray::fromHex(line.mid(1, 2)).at(0)) & 0xFF);
        QCOMPARE(longest, recordBytes);
    }

    // A file that cannot be re-blocked, or that re-blocked has more lines
    // than a download can count, is refused before the port is opened:
    // status 6, the file and line named, and nothing sent.
    void refusedBeforeThePort_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("problem");  // after "tarnwick-cli: <path>: "
        QTest::addColumn<bool>("hintUnchecked"); // "--no-check sends such a file all the same"

        const QByteArrayList good = HexFileBuilder().addData(0, patternBytes(64, 3)).records();
        const QByteArray badSum = good.at(0) + "\r\n" + good.at(1) + "\r\n"
                                  + HexFileBuilder::withBadChecksum(good.at(2)) + "\r\n" + good.at(3) + "\r\n"
                                  + good.at(4) + "\r\n";
        const QString checksum = QStringLiteral("line 3: checksum %1, should be %2")
                                     .arg(QString::fromLatin1(HexFileBuilder::withBadChecksum(good.at(2)).right(2)),
                                          QString::fromLatin1(good.at(2).right(2)));
        QTest::newRow("a bad checksum, checked") << badSum << QStringList{"--record-bytes", "255"} << checksum << false;
        QTest::newRow("a bad checksum, unchecked")
            << badSum << QStringList{"--record-bytes", "255", "--no-check"} << checksum << false;
        QTest::newRow("a bad checksum, checked, not re-blocked") << badSum << QStringList() << checksum << true;
        const QByteArray text = "\n" + good.at(0) + "\nhello\n" + good.constLast() + "\n";
        QTest::newRow("not a record, unchecked")
            << text << QStringList{"--record-bytes", "32", "--no-check"}
            << "line 3: does not start with a colon, so it is not an Intel HEX record" << false;
        // 32,768 bytes in records of one byte, and the end record.
        QTest::newRow("too many lines once re-blocked")
            << HexFileBuilder().addData(0, patternBytes(32768, 4)).text() << QStringList{"--record-bytes", "1"}
            << "more than 32767 lines; a download can count no more (after --record-bytes 1)" << true;
    }

    void refusedBeforeThePort()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, options);
        QFETCH(QString, problem);
        QFETCH(bool, hintUnchecked);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("broken.hex"));
        QVERIFY(writeFile(path, content));
        auto target = startSimulator();
        const CliResult result =
            runCli(QStringList{"--port", target->devicePath(), "--flash", path, "--quiet", "--json"} + options);
        QVERIFY2(result.exitCode == 6, qPrintable(describe(result)));
        const QStringList lines = result.err.split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.value(0), QStringLiteral("tarnwick-cli: %1: %2").arg(path, problem));
        QCOMPARE(lines.value(1), hintUnchecked
                                     ? QStringLiteral("tarnwick-cli: nothing was sent; --no-check sends such a file all the same")
                                     : QStringLiteral("tarnwick-cli: nothing was sent"));
        const QJsonObject record = QJsonDocument::fromJson(result.out.toUtf8()).object();
        QCOMPARE(record.value("outcome").toString(), QStringLiteral("check_failed"));
        QCOMPARE(record.value("exit_status").toInt(), 6);
        QCOMPARE(record.value("message").toString(), QStringLiteral("%1: %2").arg(path, problem));
        QCOMPARE(target->status().hostOpen, false);
        QCOMPARE(target->received(), QByteArray());
    }
};

QTEST_GUILESS_MAIN(TestCliRecordBytes)
#include "test_cli_record_bytes.moc"
