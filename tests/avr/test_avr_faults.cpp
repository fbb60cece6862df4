// What our bootloader on the emulated ATmega328P does with records it must
// not take, and how the serial line's way of passing on its answers shows in
// a download.

#include "avr/avr_rig.h"
#include "support/hex_file_builder.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>

namespace {

QByteArray bootloaderFlash(int baudRate = 115200)
{
    return memoryOfHexFile(AvrFirmware::bootloader(baudRate), FlashSize).value_or(QByteArray());
}

QList<QByteArray> demoRecords()
{
    QFile file(AvrFirmware::demo("4k"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> records;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (!line.trimmed().isEmpty())
            records.append(line.trimmed());
    }
    return records;
}

} // namespace

class TestAvrFaults : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QString writeLines(const QString &name, const QList<QByteArray> &records)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(records.join("\r\n") + "\r\n") < 0)
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(QFile::exists(AvrFirmware::bootloader()), qPrintable(AvrFirmware::bootloader()));
        QVERIFY(m_dir.isValid());
        QVERIFY(demoRecords().size() > 100);
    }

    // A record that arrives damaged every time: three checksum answers, the
    // question, and after "no" the application neither written nor started.
    void corruptRecord()
    {
        QList<QByteArray> records = demoRecords();
        records[4] = HexFileBuilder::withBadChecksum(records[4]);
        const QString file = writeLines(QStringLiteral("corrupt.hex"), records);
        AvrTarget target;
        QVERIFY(target.start({AvrFirmware::bootloader()}));
        // (--no-check: otherwise the file is refused before the chip sees it.)
        const CliRun run = runCli(
            {"--port", target.port(), "--baud", "115200", "--on-error", "stop", "--no-check", "--flash", file});
        QVERIFY2(run.normalExit && run.exitCode == 7, qPrintable(run.describe() + target.describe()));
        QVERIFY2(run.err.contains("Checksum error at line 5. Continue with download? no (--on-error stop)"),
                 qPrintable(run.err));
        // The bootloader would start an application a second after a download
        // without errors.
        QTest::qWait(1500);
        QVERIFY2(target.finish(), qPrintable(target.describe()));
        QCOMPARE(target.console(), QByteArray("^^?V1.3~~~~---"));
        // The four records taken were still in the page being filled: the
        // stopped download wrote nothing, so no half application can start.
        QVERIFY(target.flash() == bootloaderFlash());
    }

    // A record aimed at the bootloader's own section is refused with the
    // page error; the file ends with errors, the bootloader is intact and
    // does not start what it took.
    void recordAimedAtTheBootloader()
    {
        const QByteArray application(64, char(0x5A));
        HexFileBuilder hex;
        hex.addData(0, application).addData(BootStart, QByteArray(16, char(0xFF))).addData(0x40, application);
        const QString file = m_dir.filePath(QStringLiteral("into-boot.hex"));
        QString error;
        QVERIFY2(hex.writeFile(file, &error), qPrintable(error));
        AvrTarget target;
        QVERIFY(target.start({AvrFirmware::bootloader()}));
        const CliRun run =
            runCli({"--port", target.port(), "--baud", "115200", "--on-error", "continue", "--flash", file});
        QVERIFY2(run.normalExit && run.exitCode == 1, qPrintable(run.describe() + target.describe()));
        QCOMPARE(run.out, QStringLiteral("Error encountered while downloading file.\n"));
        QVERIFY2(run.err.contains("Error writing to flash at line 5. Continue with download? yes (--on-error continue)"),
                 qPrintable(run.err));
        QTest::qWait(1500);
        QVERIFY2(target.finish(), qPrintable(target.describe()));
        // The handshake may take a second try when the ready answer comes
        // late (a loaded machine): then "^?V1.3" repeats before the lines.
        QVERIFY2(target.console().startsWith("^^?V1.3") && target.console().endsWith("?V1.3~~~~%~~~~#"),
                 target.console().constData());
        QByteArray flash = bootloaderFlash();
        flash.replace(0, 128, application + application);
        QVERIFY(target.flash() == flash);
    }

    // A page write that reads back wrong is never taken for a success. The
    // bootloader answers a record before the page it completes is written,
    // so the page error comes with a later answer: after the page's last
    // line, before the end. A failure in the last page comes with the end
    // answer, as file complete with errors. The bootloader then stays, and
    // the flash shows the one byte the write left unprogrammed.
    void failedPageWrite_data()
    {
        QTest::addColumn<int>("baudRate");
        QTest::addColumn<bool>("lastPage");
        for (int rate : {115200, 1000000}) {
            QTest::addRow("page 3 at %d", rate) << rate << false;
            QTest::addRow("last page at %d", rate) << rate << true;
        }
    }
    void failedPageWrite()
    {
        QFETCH(int, baudRate);
        QFETCH(bool, lastPage);
        const QString file = AvrFirmware::demo("4k");
        const std::optional<QByteArray> wanted = withHexFile(bootloaderFlash(baudRate), file);
        QVERIFY(wanted);
        // The pages the file changes on a blank chip, each written once, in
        // order; the demo's file is in address order, 16 bytes a line.
        QList<int> pages;
        for (int page = 0; page < BootStart; page += 128) {
            if (wanted->mid(page, 128) != QByteArray(128, char(0xFF)))
                pages.append(page);
        }
        QVERIFY(pages.size() > 10);
        const int failing = lastPage ? int(pages.size()) : 3;
        const int failingPage = pages.at(failing - 1);
        const int pageLastLine = (failingPage + 128) / 16;

        AvrTarget target;
        QVERIFY(target.start({AvrFirmware::bootloader(baudRate)},
                             {"--baud", QString::number(baudRate), "--fail-page-write", QString::number(failing)}));
        const CliRun run = runCli({"--port", target.port(), "--baud", QString::number(baudRate), "--on-error",
                                   "continue", "--flash", file});
        QVERIFY2(run.normalExit && run.exitCode == 1, qPrintable(run.describe() + target.describe()));
        QCOMPARE(run.out, QStringLiteral("Error encountered while downloading file.\n"));
        const QRegularExpression question(
            "Error writing to flash at line (\\d+)\\. Continue with download\\? yes \\(--on-error continue\\)");
        QList<int> questionLines;
        for (QRegularExpressionMatchIterator it = question.globalMatch(run.err); it.hasNext();)
            questionLines.append(it.next().captured(1).toInt());
        if (lastPage) {
            QVERIFY2(questionLines.isEmpty(), qPrintable(run.err));
        } else {
            QCOMPARE(questionLines.size(), 1);
            QVERIFY2(questionLines.first() > pageLastLine + 1, qPrintable(run.err));
        }

        QTest::qWait(1500);
        QVERIFY2(target.finish(), qPrintable(target.describe()));
        QVERIFY2(target.console().endsWith(lastPage ? "~#" : "#"), qPrintable(target.describe()));
        QVERIFY(!target.console().contains("tarnwick-demo"));
        QCOMPARE(target.countAtEnd("made to fail"), 1);
        QCOMPARE(target.countAtEnd("received bytes lost"), 0);
        const QByteArray flash = target.flash();
        QList<int> wrong;
        for (int i = 0; i < FlashSize; ++i) {
            if (flash.at(i) != wanted->at(i))
                wrong.append(i);
        }
        QCOMPARE(wrong.size(), 1);
        QCOMPARE(wrong.first() / 128 * 128, failingPage);
        QCOMPARE(quint8(flash.at(wrong.first())), quint8(0xFF));
    }

    // The chip's UART passes its answers on a byte at a time, 5 ms apart,
    // as a USB device or a slow line may: the ready answer "?V1.3" reaches
    // the host in five pieces. An EEPROM file needs the version whole. (The
    // chip holds no application: at 5 ms a byte its report would crowd the
    // line; the dumps show what was written.)
    void readyAnswerAByteAtATime()
    {
        AvrTarget target;
        QVERIFY(target.start({AvrFirmware::bootloader()}, {"--byte-output", "5"}));
        const CliRun run = runCli({"--port", target.port(), "--baud", "115200", "--eeprom",
                                   AvrFirmware::demoEeprom("4k")});
        QVERIFY2(target.finish(), qPrintable(target.describe()));
        QVERIFY2(target.trace().contains("chip>host \"?\"\n"), qPrintable(target.describe()));
        QVERIFY2(run.normalExit && run.exitCode == 0, qPrintable(run.describe()));
        QCOMPARE(run.out, QStringLiteral("EEPROM File successfully downloaded.\n"));
        QVERIFY(target.flash() == bootloaderFlash());
        QVERIFY(target.eeprom() == memoryOfHexFile(AvrFirmware::demoEeprom("4k"), EepromSize));
    }
};

QTEST_GUILESS_MAIN(TestAvrFaults)
#include "test_avr_faults.moc"
