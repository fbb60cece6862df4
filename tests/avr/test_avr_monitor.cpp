// tarnwick-cli --monitor on the emulated ATmega328P: the demo application,
// flashed from its ELF file or its Intel HEX file through our bootloader,
// starts and its first line reaches the user's terminal; Ctrl-C then leaves
// the terminal as it was.

#include "avr/avr_rig.h"
#include "support/terminal_session.h"

#include <QElapsedTimer>
#include <QTest>

#include <termios.h>

namespace {

// Generous: the emulated chip shares a loaded machine with the test.
constexpr int DownloadMs = 120000;
constexpr int FirstLineMs = 10000;

} // namespace

class TestAvrMonitor : public QObject
{
    Q_OBJECT

private slots:
    void flashAndMonitor_data()
    {
        QTest::addColumn<QString>("file");
        // The compiler's own output, and the Intel HEX file avr-objcopy made
        // of it: the flash both give is read from the HEX file.
        QTest::addColumn<QString>("hexTwin");
        const QString hex = AvrFirmware::demo("16k");
        QTest::newRow("ELF") << QString(hex).replace(QStringLiteral(".hex"), QStringLiteral(".elf")) << hex;
        QTest::newRow("Intel HEX") << hex << hex;
    }

    void flashAndMonitor()
    {
        QFETCH(QString, file);
        QFETCH(QString, hexTwin);
        QVERIFY2(QFile::exists(file), qPrintable(file));
        AvrTarget target;
        QVERIFY(target.start({AvrFirmware::bootloader(), AvrFirmware::demo("4k")}));
        // The running application hears the jump command once its report is out.
        QVERIFY2(target.waitForConsole(DemoReportEnd, 5000), qPrintable(target.describe()));
        TerminalSession terminal;
        QVERIFY2(terminal.isOpen(), qPrintable(terminal.errorString()));
        termios before{};
        QVERIFY(terminal.settings(&before));

        QVERIFY(terminal.start(AvrFirmware::buildDir() + QStringLiteral("/tarnwick-cli"),
                               {"--port", target.port(), "--baud", "115200", "--flash", file, "--monitor"}));
        QByteArray screen = terminal.readScreenUntil("successfully downloaded.\r\n", DownloadMs);
        QVERIFY2(screen.contains("Flash File successfully downloaded.\r\n"),
                 qPrintable(terminal.describe() + target.describe()));
        QElapsedTimer sinceDownload;
        sinceDownload.start();
        // The application's report, as the terminal shows it: its CR LF
        // with the terminal's own CR before the LF.
        const QByteArray reportEnd = "\"\r\r\n";
        screen = screen.mid(screen.indexOf("downloaded.\r\n") + 13);
        screen += terminal.readScreenUntil(reportEnd, FirstLineMs);
        const qint64 firstLineMs = sinceDownload.elapsed();
        QVERIFY2(screen.contains(reportEnd), qPrintable(terminal.describe() + target.describe()));
        qInfo("the application's first line came %lld ms after the download's end", firstLineMs);

        const QByteArray flash = withHexFile(memoryOfHexFile(AvrFirmware::bootloader(), FlashSize).value_or(QByteArray()),
                                             hexTwin)
                                     .value_or(QByteArray());
        const DemoReport expected = expectedReport(flash, QByteArray(EepromSize, char(0xFF)));
        const std::optional<DemoReport> shown = lastDemoReport(screen.replace("\r\r\n", "\r\n"));
        QVERIFY2(shown, screen.constData());
        QCOMPARE(shown->crc, expected.crc);

        QVERIFY(terminal.type("\x03"));
        QVERIFY2(terminal.finish(10000), qPrintable(terminal.describe()));
        QVERIFY2(terminal.normalExit() && terminal.exitCode() == 0, qPrintable(terminal.describe()));
        termios after{};
        QVERIFY(terminal.settings(&after));
        QVERIFY2(sameTerminalSettings(before, after), "the terminal was not given back as it was");
        QVERIFY2(target.finish(), qPrintable(target.describe()));
    }
};

QTEST_GUILESS_MAIN(TestAvrMonitor)
#include "test_avr_monitor.moc"
