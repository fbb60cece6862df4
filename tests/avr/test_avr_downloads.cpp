// Downloads by tarnwick-cli into our bootloader on an emulated ATmega328P
// (tarnwick-avr): real compiled firmware, a real CPU writing its flash and
// EEPROM, and the demo application reporting what it finds in them.

#include "avr/avr_rig.h"
#include "support/file_helpers.h"
#include "support/hex_file_builder.h"

#include <QTest>

namespace {

// The chip's flash as the bootloader alone leaves it.
QByteArray bootloaderFlash(int baudRate = 115200)
{
    return memoryOfHexFile(AvrFirmware::bootloader(baudRate), FlashSize).value_or(QByteArray());
}

// flash with an application written where its HEX file has data.
QByteArray withApplication(const QByteArray &flash, const QString &hexFile)
{
    return withHexFile(flash, hexFile).value_or(QByteArray());
}

QByteArray eepromOf(const QString &eepFile)
{
    if (eepFile.isEmpty())
        return QByteArray(EepromSize, char(0xFF));
    return memoryOfHexFile(eepFile, EepromSize).value_or(QByteArray());
}

} // namespace

class TestAvrDownloads : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QString writeEepromText(const QString &name, const QByteArray &text)
    {
        const QString path = m_dir.filePath(name);
        QString error;
        if (!HexFileBuilder().addData(0, text + '\0').writeFile(path, &error))
            qFatal("%s", qPrintable(error));
        return path;
    }

    // What every download checks at its end: the chip's memories against
    // the files, and the application's own report against both.
    void checkChip(AvrTarget &target, const QByteArray &flash, const QByteArray &eeprom)
    {
        // The application starts a moment after the end answer, which may
        // find the host gone already; an application that ran before the
        // download has reported too. Its report with these memories is the
        // one to wait for (what differs, the comparisons below say).
        const DemoReport expected = expectedReport(flash, eeprom);
        target.waitForConsole(QStringLiteral("tarnwick-demo: flash crc32 %1, eeprom \"%2\"\r\n")
                                  .arg(expected.crc, expected.eepromText)
                                  .toLatin1(),
                              5000);
        QVERIFY2(target.waitForConsole("\r\n", 3000), qPrintable(target.describe()));
        QVERIFY2(target.finish(), qPrintable(target.describe()));
        // The bootloader kept up with the line and never asked the flash for
        // anything while it was busy.
        QCOMPARE(target.countAtEnd("received bytes lost"), 0);
        QCOMPARE(target.countAtEnd("requests ignored"), 0);
        QVERIFY(target.flash() == flash);
        QVERIFY(target.eeprom() == eeprom);
        const std::optional<DemoReport> report = lastDemoReport(target.console());
        QVERIFY2(report, qPrintable(target.describe()));
        QCOMPARE(report->crc, expected.crc);
        QCOMPARE(report->eepromText, expected.eepromText);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(QFile::exists(AvrFirmware::bootloader()), qPrintable(AvrFirmware::bootloader()));
        QVERIFY2(QFile::exists(AvrFirmware::bootloader(1000000)), qPrintable(AvrFirmware::bootloader(1000000)));
        QVERIFY(m_dir.isValid());
        QCOMPARE(bootloaderFlash().size(), FlashSize);
    }

    // A chip that holds only the bootloader takes an application (with its
    // EEPROM file, or alone) and runs it, at the usual rate and with the
    // bootloader built for the fastest. At 1000000 baud the line brings a
    // record faster than a page is written.
    void blankChip_data()
    {
        QTest::addColumn<int>("baudRate");
        QTest::addColumn<QString>("flashFile");
        QTest::addColumn<QString>("eepromFile");
        QTest::addColumn<QString>("message");
        for (int rate : {115200, 1000000}) {
            const QByteArray at = " at " + QByteArray::number(rate);
            QTest::newRow("4 KiB application with its EEPROM file" + at)
                << rate << AvrFirmware::demo("4k") << AvrFirmware::demoEeprom("4k")
                << "Flash & EEPROM Files successfully downloaded.\n";
        }
        QTest::newRow("16 KiB application at 115200") << 115200 << AvrFirmware::demo("16k") << QString()
                                                      << "Flash File successfully downloaded.\n";
        QTest::newRow("28 KiB application at 1000000") << 1000000 << AvrFirmware::demo("28k") << QString()
                                                       << "Flash File successfully downloaded.\n";
    }
    void blankChip()
    {
        QFETCH(int, baudRate);
        QFETCH(QString, flashFile);
        QFETCH(QString, eepromFile);
        QFETCH(QString, message);
        AvrTarget target;
        QVERIFY(target.start({AvrFirmware::bootloader(baudRate)}, {"--baud", QString::number(baudRate)}));
        QStringList arguments{"--port", target.port(), "--baud", QString::number(baudRate), "--flash", flashFile};
        if (!eepromFile.isEmpty())
            arguments << "--eeprom" << eepromFile;
        const CliRun run = runCli(arguments);
        QVERIFY2(run.normalExit && run.exitCode == 0, qPrintable(run.describe() + target.describe()));
        QCOMPARE(run.out, message);
        checkChip(target, withApplication(bootloaderFlash(baudRate), flashFile), eepromOf(eepromFile));
    }

    // The compiler's own output: the demo application's ELF, given as both
    // files, fills the flash with its .text and .data and the EEPROM with its
    // .eeprom section, as its HEX and EEP files made by avr-objcopy do, and
    // the application runs.
    void applicationFromItsElf()
    {
        QString elf = AvrFirmware::demo("4k");
        elf.replace(QLatin1String(".hex"), QLatin1String(".elf"));
        QVERIFY2(QFile::exists(elf), qPrintable(elf));
        AvrTarget target;
        QVERIFY(target.start({AvrFirmware::bootloader()}, {}));
        const CliRun run = runCli({"--port", target.port(), "--flash", elf, "--eeprom", elf});
        QVERIFY2(run.normalExit && run.exitCode == 0, qPrintable(run.describe() + target.describe()));
        QCOMPARE(run.out, QStringLiteral("Flash & EEPROM Files successfully downloaded.\n"));
        checkChip(target, withApplication(bootloaderFlash(), AvrFirmware::demo("4k")),
                  eepromOf(AvrFirmware::demoEeprom("4k")));
    }

    // Records of 255 data bytes, the most a record can hold: the bootloader
    // takes the application and the EEPROM file re-blocked into them. A
    // record can complete two pages; at 1000000 baud it comes in half a
    // millisecond, and the pages wait their turn.
    void longestRecords_data()
    {
        QTest::addColumn<int>("baudRate");
        QTest::addColumn<QString>("flashFile");
        QTest::newRow("16 KiB at 115200") << 115200 << AvrFirmware::demo("16k");
        QTest::newRow("28 KiB at 1000000") << 1000000 << AvrFirmware::demo("28k");
    }
    void longestRecords()
    {
        QFETCH(int, baudRate);
        QFETCH(QString, flashFile);
        AvrTarget target;
        QVERIFY(target.start({AvrFirmware::bootloader(baudRate)}, {"--baud", QString::number(baudRate)}));
        const QString trace = m_dir.filePath(QStringLiteral("longest-records.trace"));
        const CliRun run = runCli({"--port", target.port(), "--baud", QString::number(baudRate), "--record-bytes",
                                   "255", "--trace", trace, "--eeprom", AvrFirmware::demoEeprom("4k"), "--flash",
                                   flashFile});
        QVERIFY2(run.normalExit && run.exitCode == 0, qPrintable(run.describe() + target.describe()));
        QCOMPARE(run.out, QStringLiteral("Flash & EEPROM Files successfully downloaded.\n"));
        QVERIFY2(readFile(trace).contains(" > :FF0"), readFile(trace).left(2000).constData());
        checkChip(target, withApplication(bootloaderFlash(baudRate), flashFile),
                  eepromOf(AvrFirmware::demoEeprom("4k")));
    }

    // The application the chip already holds, sent again: every page reads
    // the same, and none is erased or written.
    void sameApplicationAgain()
    {
        AvrTarget target;
        QVERIFY(target.start({AvrFirmware::bootloader(), AvrFirmware::demo("4k")}));
        QVERIFY2(target.waitForConsole(DemoReportEnd, 5000), qPrintable(target.describe()));
        const CliRun run = runCli({"--port", target.port(), "--baud", "115200", "--flash", AvrFirmware::demo("4k")});
        QVERIFY2(run.normalExit && run.exitCode == 0, qPrintable(run.describe() + target.describe()));
        QCOMPARE(run.out, QStringLiteral("Flash File successfully downloaded.\n"));
        checkChip(target, withApplication(bootloaderFlash(), AvrFirmware::demo("4k")), eepromOf(QString()));
        QCOMPARE(target.countAtEnd("page erases"), 0);
        QCOMPARE(target.countAtEnd("page writes"), 0);
    }

    // A running application hears the jump command and hands over to the
    // bootloader, which takes an EEPROM file and then a flash file.
    void eepromThenFlashAfterAJump()
    {
        AvrTarget target;
        QVERIFY(target.start({AvrFirmware::bootloader(), AvrFirmware::demo("4k")}));
        // Without a download to take, the bootloader starts the application.
        // It hears the jump command only once its report is out: while it
        // works out its CRC, its UART would lose all but the first bytes of
        // a request, as the chip's would.
        QVERIFY2(target.waitForConsole(DemoReportEnd, 5000), qPrintable(target.describe()));
        const QString eeprom = writeEepromText("after-jump.eep", "Written after a jump");
        const CliRun run = runCli({"--port", target.port(), "--baud", "115200", "--eeprom", eeprom, "--flash",
                                   AvrFirmware::demo("16k")});
        QVERIFY2(run.normalExit && run.exitCode == 0, qPrintable(run.describe() + target.describe()));
        QCOMPARE(run.out, QStringLiteral("Flash & EEPROM Files successfully downloaded.\n"));
        QVERIFY2(run.err.contains("Main code responded.  Switching to bootloader."), qPrintable(run.err));
        checkChip(target, withApplication(bootloaderFlash(), AvrFirmware::demo("16k")), eepromOf(eeprom));
        QCOMPARE(lastDemoReport(target.console())->eepromText, QStringLiteral("Written after a jump"));
    }

    // An EEPROM file alone leaves the application as it is and starts it
    // again.
    void eepromOnly()
    {
        AvrTarget target;
        QVERIFY(target.start({AvrFirmware::bootloader(), AvrFirmware::demo("4k")}));
        QVERIFY2(target.waitForConsole(DemoReportEnd, 5000), qPrintable(target.describe()));
        const QString eeprom = writeEepromText("only.eep", "EEPROM alone");
        const CliRun run = runCli({"--port", target.port(), "--baud", "115200", "--eeprom", eeprom});
        QVERIFY2(run.normalExit && run.exitCode == 0, qPrintable(run.describe() + target.describe()));
        QCOMPARE(run.out, QStringLiteral("EEPROM File successfully downloaded.\n"));
        checkChip(target, withApplication(bootloaderFlash(), AvrFirmware::demo("4k")), eepromOf(eeprom));
        QCOMPARE(target.console().count("tarnwick-demo"), 2);
    }

    // Wait mode: the user resets the chip once the port is open. The small
    // application goes over a larger one: the bytes it does not rewrite keep
    // their values, in a page it shares with it and in the pages after it.
    void waitModeWithAReset()
    {
        AvrTarget target;
        QVERIFY(target.start({AvrFirmware::bootloader(), AvrFirmware::demo("16k")}, {"--reset-after", "0.5"}));
        const CliRun run = runCli({"--wait", "--port", target.port(), "--baud", "115200", "--flash",
                                   AvrFirmware::demo("4k")});
        QVERIFY2(run.normalExit && run.exitCode == 0, qPrintable(run.describe() + target.describe()));
        QVERIFY(run.err.contains("Waiting for Bootloader Active Character...Reset target..."));
        QVERIFY(target.trace().contains("reset (timed)"));
        const QByteArray flash =
            withApplication(withApplication(bootloaderFlash(), AvrFirmware::demo("16k")), AvrFirmware::demo("4k"));
        QVERIFY(flash != withApplication(bootloaderFlash(), AvrFirmware::demo("4k")));
        checkChip(target, flash, eepromOf(QString()));
    }
};

QTEST_GUILESS_MAIN(TestAvrDownloads)
#include "test_avr_downloads.moc"
