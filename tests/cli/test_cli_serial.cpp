// tarnwick-cli on the serial line itself: rates beyond the window's list, a
// ready answer that arrives a byte at a time, the reset pulse, adapters
// chosen by what they are, --verbose, and the hint for a device the user may
// not open. Each run is a process of its own on a pseudo-terminal.

#include "station/exit_codes.h"
#include "sim/simulator_thread.h"
#include "support/cli_test_files.h"
#include "support/file_helpers.h"
#include "support/hex_file_builder.h"
#include "support/pty_pair.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Run
{
    int exitCode = -1;
    QString out;
    QString err;

    QString describe() const
    {
        return QStringLiteral("exit %1\n--- stdout:\n%2--- stderr:\n%3").arg(exitCode).arg(out, err);
    }
};

Run finish(QProcess &process, int timeoutMs = 30000)
{
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
    }
    Run run;
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

Run runCli(const QStringList &arguments, const QString &program = cliProgram(), const QStringList &prefix = {})
{
    QProcess process;
    process.setProgram(prefix.isEmpty() ? program : prefix.first());
    process.setArguments(prefix.isEmpty() ? arguments : prefix.mid(1) + QStringList{program} + arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start();
    process.waitForStarted();
    return finish(process);
}

} // namespace

class TestCliSerial : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QByteArray m_flashData = patternBytes(16 * 8, 1);
    QByteArray m_eepromData = patternBytes(16 * 3, 2);
    QString m_flashFile;
    QString m_eepromFile;

private slots:
    void initTestCase()
    {
        QVERIFY2(QFile::exists(cliProgram()), qPrintable(cliProgram() + " is not built"));
        m_flashFile = writeHexFile(m_dir, QStringLiteral("app.hex"), m_flashData);
        m_eepromFile = writeHexFile(m_dir, QStringLiteral("data.eep"), m_eepromData);
    }

    void rates_data()
    {
        QTest::addColumn<QString>("rate");
        QTest::newRow("one of the window's") << "57600";
        QTest::newRow("230400") << "230400";
        QTest::newRow("1000000") << "1000000";
        QTest::newRow("an odd rate: 31250 (MIDI)") << "31250";
    }

    // The port runs at the rate asked for: the pseudo-terminal's line
    // settings carry it while the download talks to the target.
    void rates()
    {
        QFETCH(QString, rate);
        PtyPair pty;
        QVERIFY2(pty.isOpen(), qPrintable(pty.errorString()));
        QProcess process;
        process.start(cliProgram(), {"--port", pty.slavePath(), "--baud", rate, "--flash", m_flashFile, "--quiet"});
        QVERIFY(process.waitForStarted());
        // The jump command arrives once the port is open and set up.
        QCOMPARE(pty.read(1, 5000), QByteArray("$"));
        const QString settings = pty.slaveSettings();
        process.terminate();
        const Run run = finish(process);
        QCOMPARE(settings, rate + QStringLiteral(",n,8,1"));
        QCOMPARE(run.exitCode, ExitCode::Interrupted); // stopped by SIGTERM
    }

    void badRates_data()
    {
        QTest::addColumn<QString>("rate");
        QTest::newRow("zero") << "0";
        QTest::newRow("negative") << "-9600";
        QTest::newRow("a word") << "fast";
        QTest::newRow("with a unit") << "115200bd";
        QTest::newRow("beyond 32 bits") << "99999999999";
    }

    // A rate that is no rate is a usage error that names it.
    void badRates()
    {
        QFETCH(QString, rate);
        const Run run = runCli({"--baud", rate, "--flash", m_flashFile});
        QCOMPARE(run.exitCode, 64);
        QVERIFY2(run.err.contains(QStringLiteral("--baud %1: the rate must be a positive whole number").arg(rate)),
                 qPrintable(run.describe()));
    }

    // A settings file holds only the window's rates and Com numbers: a rate,
    // a device or an adapter it cannot hold is refused rather than stored as
    // something else (a device came back as Com 1), and the refusal says how
    // to make the device a Com number.
    void whatASettingsFileCannotHoldIsNotWritten_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("explanation");
        QTest::newRow("a rate beyond the list")
            << QStringList{"--baud", "230400"} << QStringList{"a settings file holds only the rates"};
        QTest::newRow("a device path")
            << QStringList{"--port", "/dev/ttyUSB0"}
            << QStringList{"a settings file holds a Com number (1 to 8), not /dev/ttyUSB0",
                           "ln -s /dev/ttyUSB0 ", "/com1) and give --port 1"};
        QTest::newRow("an adapter by its USB ids")
            << QStringList{"--port", "usb:1a86:7523"}
            << QStringList{"a settings file holds a Com number (1 to 8), not usb:1a86:7523", "/dev/serial/by-id/",
                           "/com1 and give --port 1"};
    }

    void whatASettingsFileCannotHoldIsNotWritten()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, explanation);
        const QString path = m_dir.filePath(QStringLiteral("refused.txt"));
        const Run run = runCli(arguments + QStringList{"--write-settings", path});
        QCOMPARE(run.exitCode, 64);
        for (const QString &part : explanation)
            QVERIFY2(run.err.contains(part), qPrintable(run.describe()));
        QVERIFY(!QFileInfo::exists(path));
    }

    void readyAnswerAByteAtATime_data()
    {
        QTest::addColumn<int>("gapUs");
        QTest::addColumn<int>("baud");
        QTest::newRow("2 ms apart at 19200") << 2000 << 19200;
        QTest::newRow("0.5 ms apart at 115200") << 500 << 115200;
        QTest::newRow("10 ms apart at 9600") << 10000 << 9600;
        QTest::newRow("15 ms apart at 230400") << 15000 << 230400;
    }

    // The version is read whole when the ready answer arrives in pieces:
    // the EEPROM file is not refused, and both files arrive.
    void readyAnswerAByteAtATime()
    {
        QFETCH(int, gapUs);
        QFETCH(int, baud);
        SimOptions options;
        options.answerByteGapUs = gapUs;
        options.baudRate = baud;
        auto target = startSimulator(options);
        const Run run = runCli({"--port", target->devicePath(), "--baud", QString::number(baud), "--eeprom",
                                m_eepromFile, "--flash", m_flashFile});
        QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
        QCOMPARE(run.out, QStringLiteral("Flash & EEPROM Files successfully downloaded.\n"));
        QVERIFY2(run.err.contains(QStringLiteral("BootLoader Version: 1.3\n")), qPrintable(run.err));
        QCOMPARE(target->flashImage(), m_flashData);
        QCOMPARE(target->eepromImage(), m_eepromData);
    }

    // At 1200 baud a record of 255 bytes is on the wire for about 4.4 s,
    // longer than the 2 to 3 s the bootloader has to answer: that time
    // starts when the line has reached it, so each record goes once and
    // every byte arrives.
    void longRecordsAtASlowRate()
    {
        SimOptions options;
        options.baudRate = 1200;
        auto target = startSimulator(options);
        QTemporaryDir dir;
        const QByteArray data = patternBytes(2 * 255, 7);
        HexFileBuilder hex;
        hex.setRecordSize(255).addData(0, data);
        const QString file = dir.filePath(QStringLiteral("long.hex"));
        QVERIFY(writeFile(file, hex.text()));
        const Run run = runCli({"--port", target->devicePath(), "--baud", "1200", "--flash", file, "--on-error",
                                "stop", "--quick-end", "--quiet"});
        QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
        QCOMPARE(target->flashImage(), data);
        QCOMPARE(target->status().recordsReceived, 3); // two data records and the end, each once
    }

    // tarnwick-sim's own option does the same from the command line.
    void simulatorProgramSendsAByteAtATime()
    {
        QProcess sim;
        sim.start(qEnvironmentVariable("TARNWICK_BUILD_DIR") + QStringLiteral("/tarnwick-sim"),
                  {"--byte-gap-ms", "2", "--baud", "19200"});
        QVERIFY(sim.waitForStarted());
        QVERIFY(sim.waitForReadyRead(5000));
        const QString device = QString::fromLocal8Bit(sim.readLine()).trimmed();
        const Run run = runCli({"--port", device, "--baud", "19200", "--eeprom", m_eepromFile, "--flash",
                                m_flashFile, "--quiet"});
        sim.terminate();
        sim.waitForFinished();
        QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
        QCOMPARE(run.out, QStringLiteral("Flash & EEPROM Files successfully downloaded.\n"));
    }

    // --verbose tells which device a name led to and what was done to it; on
    // a pseudo-terminal there is no low latency to set.
    void verboseSaysWhatWasDone()
    {
        auto target = startSimulator(SimOptions());
        QTemporaryDir dir;
        const QString link = dir.filePath(QStringLiteral("board"));
        QVERIFY(QFile::link(target->devicePath(), link));
        const Run run = runCli({"--port", link, "--flash", m_flashFile, "--verbose", "--quiet"});
        QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
        QVERIFY2(run.err.contains(QStringLiteral("%1 is the device %2").arg(link, target->devicePath())),
                 qPrintable(run.err));
        QVERIFY2(run.err.contains(QStringLiteral("the driver has no low-latency setting")), qPrintable(run.err));
        const Run quiet = runCli({"--port", link, "--flash", m_flashFile, "--quiet"});
        QVERIFY2(quiet.exitCode == 0 && quiet.err.isEmpty(), qPrintable(quiet.describe()));
    }

    void badSerialOptions_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown reset line") << QStringList{"--reset", "cts"}
                                            << "--reset cts: say dtr, rts, dtr-inverted or rts-inverted";
        QTest::newRow("pulse without a line") << QStringList{"--reset-ms", "50"} << "--reset-ms needs --reset";
        QTest::newRow("pulse of no length") << QStringList{"--reset", "dtr", "--reset-ms", "0"}
                                            << "--reset-ms 0: a pulse of 1 to 10000 ms";
        QTest::newRow("USB ids malformed") << QStringList{"--port", "usb:0403"} << "say usb:VID:PID";
        QTest::newRow("serial number missing") << QStringList{"--port", "serial:"} << "serial number";
    }

    void badSerialOptions()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        const Run run = runCli(arguments + QStringList{"--flash", m_flashFile});
        QCOMPARE(run.exitCode, 64);
        QVERIFY2(run.err.contains(message), qPrintable(run.describe()));
    }

    // An adapter asked for by ids or serial number that is not plugged in:
    // a port error that names what was asked for, and no download.
    void adapterNotPluggedIn_data()
    {
        QTest::addColumn<QString>("port");
        QTest::newRow("USB ids") << "usb:fffe:0001";
        QTest::newRow("serial number") << "serial:TARNWICK-NO-SUCH-ADAPTER";
    }

    void adapterNotPluggedIn()
    {
        QFETCH(QString, port);
        const Run run = runCli({"--port", port, "--flash", m_flashFile});
        QCOMPARE(run.exitCode, 5);
        QVERIFY2(run.err.contains(port + QStringLiteral(": no serial adapter matches")), qPrintable(run.describe()));
    }

    // A reset asked for on a device without modem lines cannot happen: the
    // run fails at once instead of waiting for a bootloader that will not come.
    void resetOnADeviceWithoutModemLines()
    {
        auto target = startSimulator(SimOptions());
        QElapsedTimer clock;
        clock.start();
        const Run run = runCli({"--wait", "--reset", "dtr", "--port", target->devicePath(), "--flash", m_flashFile});
        QCOMPARE(run.exitCode, 5);
        QVERIFY2(run.err.contains(QStringLiteral("Error encountered while accessing the com port.")),
                 qPrintable(run.describe()));
        QVERIFY2(run.err.contains(QStringLiteral("has no DTR line")), qPrintable(run.describe()));
        QVERIFY(clock.elapsed() < 5000);
    }

    // A user outside the device's group gets the window's message, why, and
    // what to do: join the group. Needs root to make such a user.
    void permissionHint()
    {
        const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        if (::geteuid() != 0 || setpriv.isEmpty())
            QSKIP("needs root and setpriv to run as another user");
        PtyPair pty;
        const QByteArray slave = QFile::encodeName(pty.slavePath());
        const group *dialout = ::getgrnam("dialout");
        if (!dialout)
            QSKIP("no dialout group here");
        QCOMPARE(::chown(slave.constData(), 0, dialout->gr_gid), 0);
        QCOMPARE(::chmod(slave.constData(), 0660), 0);
        // The program and the file must be reachable for the other user.
        QTemporaryDir dir(QStringLiteral("/tmp/tarnwick-perm-XXXXXX"));
        QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                      | QFile::ReadOther | QFile::ExeOther));
        const QString program = dir.filePath(QStringLiteral("tarnwick-cli"));
        QVERIFY(QFile::copy(cliProgram(), program));
        const QString flash = dir.filePath(QStringLiteral("app.hex"));
        QVERIFY(QFile::copy(m_flashFile, flash));
        QFile::setPermissions(flash, QFile::ReadOwner | QFile::ReadOther);
        const Run probe = runCli({"--version"}, program, {setpriv, "--reuid=65534", "--regid=65534", "--clear-groups"});
        if (probe.exitCode != 0)
            QSKIP(qPrintable("tarnwick-cli does not run as nobody here: " + probe.describe()));

        const Run run = runCli({"--port", pty.slavePath(), "--flash", flash}, program,
                               {setpriv, "--reuid=65534", "--regid=65534", "--clear-groups"});
        QCOMPARE(run.exitCode, 5);
        QVERIFY2(run.err.contains(QStringLiteral("you may not open the device (Permission denied)")),
                 qPrintable(run.describe()));
        QVERIFY2(run.err.contains(QStringLiteral("belongs to the group dialout; add yourself to it with: "
                                                 "sudo usermod -aG dialout $USER, then log out and in again")),
                 qPrintable(run.describe()));
    }
};

QTEST_GUILESS_MAIN(TestCliSerial)
#include "test_cli_serial.moc"
