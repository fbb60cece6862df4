// The question our bootloader answers beside the download, on the emulated
// ATmega328P: "=F0,7000\r" asks for the CRC-32 of a range of the flash (or,
// with "E", the EEPROM), answered "=1C291CA3\r\n", or "=?\r\n" when the
// question makes no sense. The CRC must cover what the chip holds, and a
// question must leave the download it comes in the middle of as it was.

#include "avr/avr_rig.h"
#include "support/file_helpers.h"
#include "support/hex_file_builder.h"
#include "support/raw_pty_host.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

// Time for an answer that comes; a CRC of the whole flash takes a few
// hundred milliseconds of the chip's time.
constexpr int AnswerMs = 3000;
const QByteArray Ready = "?V1.3 crc";

QByteArray crcAnswer(const QByteArray &bytes)
{
    return "=" + QByteArray::number(crc32(bytes), 16).rightJustified(8, '0').toUpper() + "\r\n";
}

QByteArray bootloaderFlash(int baudRate = 115200)
{
    return memoryOfHexFile(AvrFirmware::bootloader(baudRate), FlashSize).value_or(QByteArray());
}

QList<QByteArray> linesOf(const QString &hexFile)
{
    QList<QByteArray> lines;
    for (const QByteArray &line : readFile(hexFile).split('\n')) {
        if (!line.trimmed().isEmpty())
            lines.append(line.trimmed());
    }
    return lines;
}

// Asks and reads the answer, up to its line end.
QByteArray ask(RawPtyHost &host, const QByteArray &question)
{
    if (!host.write(question))
        return "(not sent)";
    return host.readUntil("\r\n", AnswerMs);
}

} // namespace

class TestAvrQuestion : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // The flash and EEPROM as the chip holds them after the lines so far
    // (each taken), for what the answers must say.
    QByteArray flashAfter(const QList<QByteArray> &lines, int baudRate = 115200)
    {
        const QString path = m_dir.filePath(QStringLiteral("so-far.hex"));
        writeFile(path, lines.join("\n") + "\n" + HexFileBuilder::endOfFileRecord() + "\n");
        return withHexFile(bootloaderFlash(baudRate), path).value_or(QByteArray());
    }

    // Starts the chip and brings its bootloader to the ready answer. With
    // the demo application in it, the application hears the jump command
    // once its report is out; without, the bootloader waits.
    void startAtReady(AvrTarget &target, RawPtyHost &host, bool withApplication,
                      const QStringList &options = {}, int baudRate = 115200)
    {
        QStringList images{AvrFirmware::bootloader(baudRate)};
        if (withApplication)
            images << AvrFirmware::demo("4k");
        QVERIFY(target.start(images, options + QStringList{"--baud", QString::number(baudRate)}));
        QVERIFY2(host.open(target.port()), qPrintable(target.port()));
        if (withApplication) {
            QVERIFY2(target.waitForConsole(DemoReportEnd, 5000), qPrintable(target.describe()));
            // A loaded machine may keep the emulated chip from hearing the
            // first jump command in time; a host would ask again too.
            bool jumped = false;
            for (int tries = 0; tries < 3 && !jumped; ++tries)
                jumped = host.write("$") && host.readUntil("^", AnswerMs).endsWith("^");
            QVERIFY2(jumped, qPrintable(target.describe()));
        }
        QVERIFY(host.write("@&$"));
        const QByteArray reply = host.readUntil(Ready, AnswerMs);
        QVERIFY2(reply.endsWith(Ready), reply.constData());
    }

    // Sends lines one by one, each answered with one character.
    QByteArray sendLines(RawPtyHost &host, const QList<QByteArray> &lines)
    {
        QByteArray answers;
        for (const QByteArray &line : lines) {
            host.write(line + "\r\n");
            answers += host.readCount(1, AnswerMs);
        }
        return answers;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(QFile::exists(AvrFirmware::bootloader()), qPrintable(AvrFirmware::bootloader()));
        QVERIFY(m_dir.isValid());
        QCOMPARE(bootloaderFlash().size(), FlashSize);
    }

    // Questions after the ready answer, to a chip that holds the bootloader
    // and the demo application, its EEPROM blank. The answer is the CRC of
    // the bytes from start on; a start of -1: "=?".
    void questions_data()
    {
        QTest::addColumn<QByteArray>("question");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("eeprom");
        QTest::newRow("the application's section") << QByteArray("=F0,7000\r") << 0 << BootStart << false;
        QTest::newRow("the whole flash, bootloader included") << QByteArray("=F0,8000\r") << 0 << FlashSize << false;
        QTest::newRow("a page in the middle, lower case") << QByteArray("=F1a80,80\r") << 0x1A80 << 0x80 << false;
        QTest::newRow("the last byte of the flash") << QByteArray("=F00007FFF,00000001\r") << 0x7FFF << 1 << false;
        QTest::newRow("no bytes") << QByteArray("=F100,0\r") << 0x100 << 0 << false;
        QTest::newRow("the whole EEPROM") << QByteArray("=E0,400\r") << 0 << EepromSize << true;
        QTest::newRow("flawed: unknown memory") << QByteArray("=X0,10\r") << -1 << 0 << false;
        QTest::newRow("flawed: lower-case memory") << QByteArray("=f0,10\r") << -1 << 0 << false;
        QTest::newRow("flawed: no start") << QByteArray("=F,10\r") << -1 << 0 << false;
        QTest::newRow("flawed: no length") << QByteArray("=F0,\r") << -1 << 0 << false;
        QTest::newRow("flawed: nine digits") << QByteArray("=F000000000,10\r") << -1 << 0 << false;
        QTest::newRow("flawed: not a digit") << QByteArray("=F0,1g\r") << -1 << 0 << false;
        QTest::newRow("flawed: one byte beyond the flash") << QByteArray("=F7F00,101\r") << -1 << 0 << false;
        QTest::newRow("flawed: start beyond the flash") << QByteArray("=F8001,0\r") << -1 << 0 << false;
        QTest::newRow("flawed: length wraps around") << QByteArray("=F10,FFFFFFFF\r") << -1 << 0 << false;
        QTest::newRow("flawed: beyond the EEPROM") << QByteArray("=E3FF,2\r") << -1 << 0 << true;
        QTest::newRow("flawed: no line end within a second") << QByteArray("=F0,10") << -1 << 0 << false;
    }
    void questions()
    {
        QFETCH(QByteArray, question);
        QFETCH(int, start);
        QFETCH(int, length);
        QFETCH(bool, eeprom);
        AvrTarget target;
        RawPtyHost host;
        startAtReady(target, host, true);
        if (QTest::currentTestFailed())
            return;
        const QByteArray flash = withHexFile(bootloaderFlash(), AvrFirmware::demo("4k")).value_or(QByteArray());
        const QByteArray memory = eeprom ? QByteArray(EepromSize, char(0xFF)) : flash;
        const QByteArray expected = start < 0 ? QByteArray("=?\r\n") : crcAnswer(memory.mid(start, length));
        QCOMPARE(ask(host, question), expected);
        // The bootloader still listens: what follows a flawed question is
        // heard as noise between records, and the next question is answered.
        QCOMPARE(ask(host, "\r=F0,7000\r"), crcAnswer(flash.left(BootStart)));
        // That is the CRC the application reports for its section.
        const std::optional<DemoReport> report = lastDemoReport(target.console());
        QVERIFY2(report, qPrintable(target.describe()));
        QCOMPARE("=" + report->crc.toUpper().toLatin1() + "\r\n", crcAnswer(flash.left(BootStart)));
        host.close();
        QVERIFY2(target.finish(), qPrintable(target.describe()));
    }

    // A whole download into a chip that holds only the bootloader (EEPROM
    // file, then the flash file) with a question
    // between every few records: each answer covers exactly the records
    // taken so far, every record is still taken, the download ends with
    // "@", and questions right after it are answered before the
    // application starts.
    void questionsDuringADownload_data()
    {
        QTest::addColumn<int>("baudRate");
        QTest::newRow("at 115200") << 115200;
        // A record every few hundred microseconds, pages written meanwhile.
        QTest::newRow("at 1000000") << 1000000;
    }
    void questionsDuringADownload()
    {
        QFETCH(int, baudRate);
        AvrTarget target;
        RawPtyHost host;
        startAtReady(target, host, false, {}, baudRate);
        if (QTest::currentTestFailed())
            return;
        const QList<QByteArray> eepromLines = linesOf(AvrFirmware::demoEeprom("4k"));
        const QList<QByteArray> flashLines = linesOf(AvrFirmware::demo("4k"));
        QVERIFY(host.write("*!"));
        QCOMPARE(sendLines(host, eepromLines), QByteArray(eepromLines.size() - 1, '~') + "@");
        QByteArray answers;
        QList<QByteArray> sent;
        const QList<QByteArray> records = flashLines.mid(0, flashLines.size() - 1);
        for (qsizetype i = 0; i < records.size(); ++i) {
            answers += sendLines(host, {records.at(i)});
            sent.append(records.at(i));
            if (i % 7 == 3)
                QCOMPARE(ask(host, "=F0,7000\r"), crcAnswer(flashAfter(sent, baudRate).left(BootStart)));
        }
        QCOMPARE(answers, QByteArray(records.size(), '~'));
        QCOMPARE(sendLines(host, {flashLines.last()}), QByteArray("@"));
        const QByteArray flash = flashAfter(sent, baudRate);
        const QByteArray eeprom = memoryOfHexFile(AvrFirmware::demoEeprom("4k"), EepromSize).value_or(QByteArray());
        // Within the 250 ms after the end answer, and again within 250 ms
        // of that answer.
        QCOMPARE(ask(host, "=F0,7000\r"), crcAnswer(flash.left(BootStart)));
        QCOMPARE(ask(host, "=E0,400\r"), crcAnswer(eeprom));
        const QByteArray report = host.readUntil(DemoReportEnd, 5000);
        const QByteArray expected = "tarnwick-demo: flash crc32 " + expectedReport(flash, eeprom).crc.toLatin1();
        QVERIFY2(report.contains(expected), report.constData());
        host.close();
        QVERIFY2(target.finish(), qPrintable(target.describe()));
        QVERIFY(target.flash() == flash);
        QVERIFY(target.eeprom() == eeprom);
    }

    // A page that reads back wrong owes the next record a page error: a
    // question answered in between (which waits for that read-back) reports
    // the CRC of what the chip holds, and leaves the "%" owed. After the end
    // answer "#" the bootloader stays, and answers the question there too.
    void questionKeepsAPageErrorOwed()
    {
        AvrTarget target;
        RawPtyHost host;
        startAtReady(target, host, false, {"--fail-page-write", "1"});
        if (QTest::currentTestFailed())
            return;
        const QList<QByteArray> flashLines = linesOf(AvrFirmware::demo("4k"));
        // 16-byte records: the ninth hands the first page over.
        QCOMPARE(sendLines(host, flashLines.mid(0, 9)), QByteArray(9, '~'));
        const QByteArray intended = flashAfter(flashLines.mid(0, 9)).left(0x80);
        const QByteArray answer = ask(host, "=F0,80\r");
        QVERIFY2(answer.size() == 11 && answer.startsWith('='), answer.constData());
        QVERIFY2(answer != crcAnswer(intended), answer.constData());
        QCOMPARE(sendLines(host, flashLines.mid(9, 1)), QByteArray("%"));
        QCOMPARE(sendLines(host, {flashLines.last()}), QByteArray("#"));
        // The bootloader stays after errors and still answers.
        QCOMPARE(ask(host, "=F0,80\r"), answer);
        host.close();
        QVERIFY2(target.finish(), qPrintable(target.describe()));
        QCOMPARE(answer, crcAnswer(target.flash().left(0x80)));
    }
};

QTEST_GUILESS_MAIN(TestAvrQuestion)
#include "test_avr_question.moc"
