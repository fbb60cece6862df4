// tarnwick-cli as its users run it: a process of its own, talking to the
// simulated target over a pseudo-terminal.

#include "support/cli_test_files.h"
#include "support/hex_file_builder.h"
#include "sim/simulator_thread.h"
#include "support/file_helpers.h"
#include "support/full_disk.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <stdlib.h>
#include <string>
#include <unistd.h>

namespace {

// Runs tarnwick-cli to its end, with no terminal on any stream.
CliResult runCli(const QStringList &arguments, const QString &program = cliProgram())
{
    return runCliProgram(program, arguments, 30000);
}

// The bytes an Intel HEX file of data records from address 0 stands for; an
// independent reading of the shipped sample files.
QByteArray imageOfHexFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray image;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QByteArray record = QByteArray::fromHex(line.trimmed().mid(1));
        if (record.size() < 5 || record.at(3) != 0)
            continue;
        const int count = quint8(record.at(0));
        const int address = quint8(record.at(1)) * 256 + quint8(record.at(2));
        if (image.size() < address + count)
            image.append(QByteArray(address + count - image.size(), char(0xFF)));
        image.replace(address, count, record.mid(4, count));
    }
    return image;
}

// Whether a program holds the device now: its exclusive mode refuses a
// second opening (to all but root), or its lock on the device refuses ours.
bool deviceHeld(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == EBUSY;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

bool processExists(qint64 pid)
{
    return ::kill(pid_t(pid), 0) == 0 || errno != ESRCH;
}

} // namespace

class TestCli : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QByteArray m_flashData = patternBytes(16 * 24, 1);
    QByteArray m_eepromData = patternBytes(16 * 4, 2);
    QString m_flashFile;
    QString m_eepromFile;

private slots:
    void initTestCase()
    {
        QVERIFY2(QFile::exists(cliProgram()), qPrintable(cliProgram() + " is not built"));
        QVERIFY(m_dir.isValid());
        m_flashFile = writeHexFile(m_dir, QStringLiteral("app.hex"), m_flashData);
        m_eepromFile = writeHexFile(m_dir, QStringLiteral("data.eep"), m_eepromData);
    }

    // Both files in wait mode, the target reset by its user once the port is
    // open: the shipped sample files arrive in the target as they stand in
    // the files, the EEPROM file first.
    void samplesInWaitModeWithReset()
    {
        const QString flash = QDir::cleanPath(QFINDTESTDATA("../../samples/application.hex"));
        const QString eeprom = QDir::cleanPath(QFINDTESTDATA("../../samples/eeprom.eep"));
        QVERIFY(!flash.isEmpty() && !eeprom.isEmpty());
        SimOptions options;
        options.resetAfterOpenMs = 300;
        auto target = startSimulator(options);

        const CliResult result = runCli({"--wait", "--port", target->devicePath(), "--baud", "115200",
                                         "--eeprom", eeprom, "--flash", flash});
        QVERIFY2(result.exitCode == 0 && result.status == QProcess::NormalExit, qPrintable(describe(result)));
        QCOMPARE(result.out, QStringLiteral("Flash & EEPROM Files successfully downloaded.\n"));
        QCOMPARE(target->flashImage(), imageOfHexFile(flash));
        QCOMPARE(target->eepromImage(), imageOfHexFile(eeprom));
        QCOMPARE(target->status().files.size(), 2);
        QCOMPARE(target->status().files.at(0).memory, FileSummary::Memory::Eeprom);

        // What the user watched: the window's status texts in order, then a
        // complete bar for each file.
        const QStringList expected{"Initializing the com port",
                                   "Waiting for Bootloader Active Character...Reset target...",
                                   "Requesting Bootloader Ready.  Try #1", "BootLoader Version: 1.3",
                                   "Opening the file " + eeprom + '.', "Sending EEPROM File - lines remaining ",
                                   "Opening the file " + flash + '.', "Sending FLASH File - lines remaining "};
        qsizetype from = 0;
        for (const QString &line : expected) {
            const qsizetype at = result.err.indexOf(line + u'\n', from);
            QVERIFY2(at >= 0, qPrintable(line + "\nnot in order in:\n" + result.err));
            from = at + line.size();
        }
        QVERIFY2(result.err.contains("EEPROM [####################] 5/5 lines, 0 remaining, 100%"),
                 qPrintable(result.err));
        QVERIFY2(result.err.contains("FLASH  [####################] 65/65 lines, 0 remaining, 100%"),
                 qPrintable(result.err));
        // Not a terminal: plain lines, no carriage returns or escape codes.
        QVERIFY(!result.err.contains(u'\r') && !result.err.contains(u'\x1b'));
    }

    // A file is sent as its check read it: rewritten in place while the run
    // waits for the target (a build finishing, an editor saving), the target
    // still gets the file that was checked, whole, and the run says so.
    void fileRewrittenAfterItsCheck()
    {
        auto target = startSimulator();
        QTemporaryDir dir;
        const QByteArray checked = patternBytes(16 * 12, 4);
        const QString path = writeHexFile(dir, QStringLiteral("app.hex"), checked);
        QProcess process;
        process.setReadChannel(QProcess::StandardError);
        process.start(cliProgram(), {"--wait", "--port", target->devicePath(), "--flash", path, "--timeout", "30"});
        QVERIFY(process.waitForStarted());
        QByteArray err;
        while (!err.contains("Reset target...") && process.waitForReadyRead(10000))
            err += process.readAllStandardError();
        QVERIFY2(err.contains("Reset target..."), err.constData());

        const QByteArray rebuilt = HexFileBuilder().addData(0, patternBytes(16 * 20, 5)).text();
        QVERIFY(writeFile(path, rebuilt)); // the same file, written over
        target->reset();
        QVERIFY(process.waitForFinished(30000));
        QVERIFY2(process.exitCode() == 0, process.readAllStandardError().constData());
        QCOMPARE(target->flashImage(), checked);
        QCOMPARE(target->status().recordsReceived, 13);
    }

    // "Com 3" is the device that the link com3 beside the program names, as
    // in the window; --list-ports shows it.
    void comNumberThroughTheProgramsFolder()
    {
        auto target = startSimulator();
        QTemporaryDir folder;
        const QString program = folder.filePath(QStringLiteral("tarnwick-cli"));
        QVERIFY(QFile::copy(cliProgram(), program));
        QVERIFY(QFile::link(target->devicePath(), folder.filePath(QStringLiteral("com3"))));

        const CliResult list = runCli({"--list-ports"}, program);
        QCOMPARE(list.exitCode, 0);
        QVERIFY2(list.out.contains(QStringLiteral("\nCom 3  %1\n").arg(target->devicePath())), qPrintable(list.out));
        QCOMPARE(list.out.count(u'\n'), 8);

        const CliResult result = runCli({"-p", "3", "-f", m_flashFile, "--quiet"}, program);
        QVERIFY2(result.exitCode == 0, qPrintable(describe(result)));
        QCOMPARE(result.out, QStringLiteral("Flash File successfully downloaded.\n"));
        QCOMPARE(result.err, QString());
        QCOMPARE(target->flashImage(), m_flashData);
        QVERIFY(target->eepromImage().isEmpty());
    }

    // Every other way a download ends, each with its own exit status and the
    // window's message on the stream it belongs to.
    void exitStatus_data()
    {
        QTest::addColumn<QString>("version");         // the target's; "" for none
        QTest::addColumn<int>("checksumErrorRecord"); // answered "-" three times
        QTest::addColumn<int>("silentRecord");        // not answered
        QTest::addColumn<QStringList>("arguments");   // after --port
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("errPattern");

        const QString flash = m_flashFile;
        QTest::newRow("1: the bootloader reports errors, --on-error continue")
            << "1.3" << 2 << 0 << QStringList{"--flash", flash, "--on-error", "continue"} << 1
            << "Error encountered while downloading file.\n"
            << "\nChecksum error at line 2\\. Continue with download\\? yes \\(--on-error continue\\)\n";
        QTest::newRow("2: no answer at the end of the file")
            << "1.2" << 0 << 25 << QStringList{"--flash", flash} << 2
            << "Error encountered while downloading file.  No response from bootloader at end of file.\n"
            << "";
        QTest::newRow("3: no response from the bootloader")
            << "1.3" << 0 << 0 << QStringList{"--flash", flash, "--active-char", "X", "--ready-char", "Z"} << 3
            << "No response from target bootloader.\n"
            << "Try #3\n";
        QTest::newRow("4: EEPROM refused by an old bootloader")
            << "1.29" << 0 << 0 << QStringList{"--eeprom", m_eepromFile} << 4
            << "Embedded Bootloader Version does not support EEPROM write.\n"
            << "";
        // (Unchecked: the check before the port would find it first.)
        QTest::newRow("6: the firmware file cannot be opened")
            << "1.3" << 0 << 0 << QStringList{"--flash", m_dir.filePath("missing.hex"), "--no-check"} << 6 << ""
            << "\nError opening " + QRegularExpression::escape(m_dir.filePath("missing.hex"))
                   + "\\.\ntarnwick-cli: .*missing\\.hex";
        QTest::newRow("7: --on-error stop")
            << "1.3" << 3 << 0 << QStringList{"--flash", flash, "--on-error", "stop"} << 7 << ""
            << "\nChecksum error at line 3\\. Continue with download\\? no \\(--on-error stop\\)\n";
        QTest::newRow("7: no terminal to ask, no option")
            << "1.3" << 4 << 0 << QStringList{"--flash", flash} << 7 << ""
            << "\nChecksum error at line 4\\. Continue with download\\? no \\(no terminal to ask; "
               "--on-error continue goes on\\)\n";
        QTest::newRow("64: no file named")
            << "1.3" << 0 << 0 << QStringList{"--settings", m_dir.filePath("noflash.txt")} << 64
            << "Select Application file to download.\n"
            << "--flash FILE";
    }

    void exitStatus()
    {
        QFETCH(QString, version);
        QFETCH(int, checksumErrorRecord);
        QFETCH(int, silentRecord);
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, errPattern);

        // A settings file as the window writes it: "Application Code" ticked,
        // no name.
        QFile settings(m_dir.filePath("noflash.txt"));
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write("2\r\n9\r\n\"\"\r\n\"@&$\"\r\n\"?\"\r\n\"$\"\r\n\"^\"\r\n\"%\"\r\n\"#\"\r\n\"@\"\r\n\"-\"\r\n"
                       "\"~\"\r\n\"\"\r\n\"*\"\r\n0\r\n1\r\n");
        settings.close();

        SimOptions options;
        options.version = version.toLatin1();
        options.faults.checksumErrorRecord = checksumErrorRecord;
        options.faults.checksumErrorTimes = 3;
        options.faults.silentRecord = silentRecord;
        options.faults.silentTimes = 3;
        auto target = startSimulator(options);

        const CliResult result = runCli(QStringList{"--port", target->devicePath()} + arguments);
        QVERIFY2(result.exitCode == exitCode && result.status == QProcess::NormalExit, qPrintable(describe(result)));
        QCOMPARE(result.out, out);
        QVERIFY2(result.err.contains(QRegularExpression(errPattern)), qPrintable(describe(result)));
        QVERIFY2(target->waitForHost(false, 2000), "the port is still open");
    }

    // No bootloader answers after three tries: the window's message stays as
    // it is, and the next line says what to try. A running application that
    // does not listen for the jump character (one flashed by another tool,
    // or the second flash of one that does not) is started into its
    // bootloader by a reset instead; a run that already waited for the
    // bootloader is not told to wait.
    void noBootloaderResponseHint_data()
    {
        QTest::addColumn<QByteArray>("applicationJumpsOn"); // the command the target's application listens for
        QTest::addColumn<int>("resetAfterOpenMs");          // the user resets the target; -1: nobody does
        QTest::addColumn<QStringList>("arguments");         // after --port and --flash
        QTest::addColumn<bool>("jumpHint");
        QTest::newRow("jump: the application does not listen for the jump character")
            << QByteArray("J") << -1 << QStringList() << true;
        QTest::newRow("--wait: the bootloader answers another ready character")
            << QByteArray("$") << 300 << QStringList{"--wait", "--ready-char", "Z"} << false;
    }
    void noBootloaderResponseHint()
    {
        QFETCH(QByteArray, applicationJumpsOn);
        QFETCH(int, resetAfterOpenMs);
        QFETCH(QStringList, arguments);
        QFETCH(bool, jumpHint);
        SimOptions options;
        options.chars.jumpCommand = applicationJumpsOn;
        options.resetAfterOpenMs = resetAfterOpenMs;
        auto target = startSimulator(options);

        const CliResult result = runCli(QStringList{"--port", target->devicePath(), "--flash", m_flashFile} + arguments);
        QVERIFY2(result.exitCode == 3 && result.normal(), qPrintable(describe(result)));
        QCOMPARE(result.out, QStringLiteral("No response from target bootloader.\n"));
        const QString hint = QStringLiteral(
            "tarnwick-cli: a running application may not listen for the jump character: --wait and a reset of the "
            "board start its bootloader instead (--wait --reset dtr for a board that DTR resets)\n");
        QCOMPARE(result.err.endsWith(hint), jumpHint);
        QVERIFY2(!result.err.contains(QLatin1String("jump character")) || jumpHint, qPrintable(result.err));
        QCOMPARE(target->flashImage(), QByteArray());
    }

    void portErrors_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("pinnedCom1"); // what a link com1 beside the program names
        QTest::addColumn<QString>("detail");     // %1: the program's folder
        // (Unchecked: the check before the port would find that x.hex is missing.)
        QTest::newRow("no such device") << QStringList{"--port", "/dev/tarnwick-no-such-tty", "--flash", "x.hex", "--no-check"}
                                        << "" << "\ntarnwick-cli: /dev/tarnwick-no-such-tty: the device does not exist (";
        QTest::newRow("Com number without a device")
            << QStringList{"--port", "8", "--flash", "x.hex", "--no-check"} << ""
            << "tarnwick-cli: Com 8 has no device: the system lists ";
        QTest::newRow("Com number without a device: how to pin one")
            << QStringList{"--port", "8", "--flash", "x.hex", "--no-check"} << ""
            << " pins one; to make a device Com 8, link it: ln -s DEVICE %1/com8\n";
        QTest::newRow("Com number pinned to what is not a serial device")
            << QStringList{"--port", "1", "--flash", "x.hex", "--no-check"} << "/dev/null"
            << "tarnwick-cli: Com 1 is /dev/null, through the link %1/com1\n";
    }

    // A port that cannot be opened: the window's message, then which port and why.
    void portErrors()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, pinnedCom1);
        QFETCH(QString, detail);
        QTemporaryDir folder;
        const QString program = folder.filePath(QStringLiteral("tarnwick-cli"));
        QVERIFY(QFile::copy(cliProgram(), program));
        if (!pinnedCom1.isEmpty())
            QVERIFY(QFile::link(pinnedCom1, folder.filePath(QStringLiteral("com1"))));
        if (detail.contains(QLatin1String("%1")))
            detail = detail.arg(folder.path());
        // Com 8 stays free only where the machine has fewer serial ports.
        if (arguments.at(1) == QLatin1String("8")) {
            const CliResult list = runCli({"--list-ports"}, program);
            if (!list.out.contains(QStringLiteral("Com 8  (no device)")))
                QSKIP("this machine has eight serial ports");
        }
        const CliResult result = runCli(arguments, program);
        QVERIFY2(result.exitCode == 5, qPrintable(describe(result)));
        QCOMPARE(result.out, QString());
        QVERIFY2(result.err.contains(QStringLiteral("\nError encountered while accessing the com port.\n"
                                                    "tarnwick-cli: ")),
                 qPrintable(result.err));
        QVERIFY2(result.err.contains(detail), qPrintable(result.err));
        // A device given by its path is named by it, never as a Com number.
        if (arguments.at(1).startsWith(u'/'))
            QVERIFY2(!result.err.contains(QLatin1String("Com ")), qPrintable(result.err));
    }

    // Ctrl-C and SIGTERM are the Cancel button: the download stops before its
    // next line, the port is closed (another download can open it at once),
    // its lock file is gone, the record is kept, and the process is gone.
    // SIGHUP (the terminal closed, the ssh session dropped) does the same.
    void signalStopsTheDownload_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::addColumn<QString>("message");
        QTest::newRow("SIGINT") << SIGINT << "Interrupted (Ctrl-C or SIGTERM).";
        QTest::newRow("SIGTERM") << SIGTERM << "Interrupted (Ctrl-C or SIGTERM).";
        QTest::newRow("SIGHUP") << SIGHUP << "Interrupted (SIGHUP: the terminal or the session closed).";
    }

    void signalStopsTheDownload()
    {
        QFETCH(int, signalNumber);
        QFETCH(QString, message);
        SimOptions options;
        options.faults.answerDelayMs = 15;
        auto target = startSimulator(options);
        QTemporaryDir dir;
        const QString bigFile = writeHexFile(dir, QStringLiteral("big.hex"), patternBytes(16 * 400, 3));
        const QString log = dir.filePath(QStringLiteral("runs.jsonl"));

        QProcess process;
        process.start(cliProgram(), {"--port", target->devicePath(), "--flash", bigFile, "--log", log});
        QVERIFY(process.waitForStarted());
        const qint64 pid = process.processId();
        QVERIFY2(target->waitForRecords(20, 10000), qPrintable(process.readAllStandardError()));
        // The device is the run's alone while it runs; the next download below
        // shows that it is free again at the end.
        QVERIFY(deviceHeld(target->devicePath()));
        QElapsedTimer clock;
        clock.start();
        ::kill(pid_t(pid), signalNumber);
        QVERIFY(process.waitForFinished(5000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 8);
        QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(process.readAllStandardOutput(), QByteArray());
        const QByteArray err = process.readAllStandardError();
        QVERIFY2(err.contains("tarnwick-cli: stopping before the next line"), err.constData());
        QVERIFY(target->status().recordsReceived < 200);
        QVERIFY(target->waitForHost(false, 2000));
        QVERIFY(!processExists(pid));
        QFile records(log);
        QVERIFY(records.open(QIODevice::ReadOnly));
        const QJsonObject record = QJsonDocument::fromJson(records.readAll()).object();
        QCOMPARE(record.value("outcome").toString(), QStringLiteral("interrupted"));
        QCOMPARE(record.value("exit_status").toInt(), 8);
        QCOMPARE(record.value("message").toString(), message);

        // The port and its lock are free again, and the target, left in the
        // middle of a file, takes the next download's handshake as it stands:
        // nobody resets it. (The end answer doubles as the errors answer, so
        // the end of the file takes no wait.)
        QCOMPARE(target->status().state, TargetState::Receiving);
        const CliResult next = runCli({"--port", target->devicePath(), "--flash", m_flashFile, "--quiet",
                                       "--file-errors-char", "@"});
        QVERIFY2(next.exitCode == 0, qPrintable(describe(next)));
    }

    // Started under nohup, the user asked the download to outlive the
    // terminal: SIGHUP stays ignored.
    void hangUpUnderNohupIsIgnored()
    {
        SimOptions options;
        options.faults.answerDelayMs = 15;
        auto target = startSimulator(options);
        QProcess process;
        process.setChildProcessModifier([] { ::signal(SIGHUP, SIG_IGN); });
        process.start(cliProgram(), {"--port", target->devicePath(), "--flash", m_flashFile, "--quick-end"});
        QVERIFY(process.waitForStarted());
        QVERIFY2(target->waitForRecords(5, 10000), qPrintable(process.readAllStandardError()));
        ::kill(pid_t(process.processId()), SIGHUP);
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        QCOMPARE(target->flashImage(), m_flashData);
    }

    // During the full end-of-file wait no cancel point comes for a few
    // seconds; a second Ctrl-C ends the program at once.
    void secondInterruptQuitsAtOnce()
    {
        auto target = startSimulator();
        QProcess process;
        process.start(cliProgram(), {"--port", target->devicePath(), "--flash", m_flashFile, "--full-end-wait"});
        QVERIFY(process.waitForStarted());
        QVERIFY(target->waitUntil([](const TargetStatus &status) { return status.filesEnded() == 1; }, 10000));
        QElapsedTimer clock;
        clock.start();
        ::kill(pid_t(process.processId()), SIGINT);
        QTest::qWait(50);
        ::kill(pid_t(process.processId()), SIGINT);
        QVERIFY(process.waitForFinished(5000));
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(process.exitStatus(), QProcess::CrashExit);
        QCOMPARE(process.readAllStandardOutput(), QByteArray());
        QVERIFY(target->waitForHost(false, 2000));
    }

    // On a terminal the questions are asked as y/N and the answer typed is
    // taken; Enter alone is No.
    void questionsOnATerminal_data()
    {
        QTest::addColumn<QByteArray>("typed");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");
        QTest::newRow("y: go on; the file ends with errors") << QByteArray("y\n") << 1
                                                            << "Error encountered while downloading file.\n";
        QTest::newRow("Enter: stop") << QByteArray("\n") << 7 << "";
    }

    void questionsOnATerminal()
    {
        QFETCH(QByteArray, typed);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        SimOptions options;
        options.faults.checksumErrorRecord = 5;
        options.faults.checksumErrorTimes = 3;
        auto target = startSimulator(options);

        // A terminal in its usual mode, as standard input and standard error.
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        QVERIFY(master >= 0);
        QVERIFY(::grantpt(master) == 0 && ::unlockpt(master) == 0);
        const std::string slave = ::ptsname(master);
        QProcess process;
        process.setChildProcessModifier([slave] {
            const int fd = ::open(slave.c_str(), O_RDWR | O_NOCTTY);
            if (fd >= 0) {
                ::dup2(fd, STDIN_FILENO);
                ::dup2(fd, STDERR_FILENO);
            }
        });
        process.start(cliProgram(), {"--port", target->devicePath(), "--flash", m_flashFile});
        QVERIFY(process.waitForStarted());

        const QByteArray question = "Checksum error at line 5. Continue with download? [y/N] ";
        QByteArray screen;
        QElapsedTimer clock;
        clock.start();
        while (!screen.endsWith(question) && clock.elapsed() < 15000) {
            pollfd fd{master, POLLIN, 0};
            if (::poll(&fd, 1, 100) > 0) {
                char buffer[512];
                const ssize_t n = ::read(master, buffer, sizeof buffer);
                if (n > 0)
                    screen.append(buffer, n);
            }
        }
        QVERIFY2(screen.endsWith(question), screen.constData());
        // On a terminal the bar is redrawn in place.
        QVERIFY2(screen.contains("\rFLASH  ["), screen.constData());
        QVERIFY(::write(master, typed.constData(), size_t(typed.size())) == typed.size());
        // Keep the terminal drained, so the program never blocks on it.
        while (process.state() != QProcess::NotRunning && clock.elapsed() < 20000) {
            process.waitForFinished(100);
            char buffer[512];
            pollfd fd{master, POLLIN, 0};
            while (::poll(&fd, 1, 0) > 0 && ::read(master, buffer, sizeof buffer) > 0) {
            }
        }
        ::close(master);
        QCOMPARE(process.state(), QProcess::NotRunning);
        QCOMPARE(process.exitCode(), exitCode);
        QCOMPARE(QString::fromLocal8Bit(process.readAllStandardOutput()), out);
    }

    // A bad command line: one line that says what is wrong, the usage, the
    // usage exit status, and nothing done.
    void badCommandLines_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("firstLine");
        QTest::newRow("unknown option") << QStringList{"--bogus"} << "tarnwick-cli: Unknown option 'bogus'.";
        QTest::newRow("rate") << QStringList{"--baud", "300baud", "--flash", "a.hex"}
                              << "tarnwick-cli: --baud 300baud: the rate must be a positive whole number of bits "
                                 "per second";
        QTest::newRow("Com number") << QStringList{"--port", "9"} << "tarnwick-cli: --port 9: a Com number is 1 to 8";
        QTest::newRow("records too long") << QStringList{"--record-bytes", "256", "--flash", "a.hex"}
                                          << "tarnwick-cli: --record-bytes 256: records of 1 to 255 data bytes";
        QTest::newRow("stray file name") << QStringList{"app.hex"}
                                         << "tarnwick-cli: unexpected argument 'app.hex'; files are named with "
                                            "--flash or --eeprom";
        // Not a download with the defaults, which would name no file.
        QTest::newRow("no arguments: what the program is")
            << QStringList() << "tarnwick-cli downloads firmware into a microcontroller through its serial bootloader.";
    }

    void badCommandLines()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, firstLine);
        const CliResult result = runCli(arguments);
        QCOMPARE(result.exitCode, 64);
        QCOMPARE(result.out, QString());
        const QStringList lines = result.err.split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.value(0), firstLine);
        QVERIFY(lines.value(1).startsWith(QStringLiteral("Usage: tarnwick-cli ")));
        // Short, and where the rest is.
        QVERIFY2(lines.size() <= 8, qPrintable(result.err));
        QVERIFY2(lines.constLast().contains(QLatin1String("tarnwick-cli --help")), qPrintable(result.err));
        QVERIFY2(!result.err.contains(QLatin1String("Initializing the com port")), qPrintable(result.err));
    }

    // --write-settings writes the settings the options give, in the window's
    // format, and downloads nothing (no port is opened: none exists here).
    void writeSettings_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("written");

        const auto file = [](const QList<QByteArray> &lines) {
            QByteArray bytes;
            for (const QByteArray &line : lines)
                bytes += line + "\r\n";
            return bytes;
        };
        const QByteArray flash = QFile::encodeName(m_flashFile);
        const QByteArray eeprom = QFile::encodeName(m_eepromFile);
        QTest::newRow("the defaults")
            << QStringList{} << file({"0", "5", "\"\"", "\"@&$\"", "\"?\"", "\"$\"", "\"^\"", "\"%\"", "\"#\"",
                                      "\"@\"", "\"-\"", "\"~\"", "\"\"", "\"*\"", "0", "1"});
        QTest::newRow("both files, port and rate")
            << QStringList{"--port", "2", "--baud", "115200", "--eeprom", m_eepromFile, "--flash", m_flashFile}
            << file({"1", "9", "\"" + flash + "\"", "\"@&$\"", "\"?\"", "\"$\"", "\"^\"", "\"%\"", "\"#\"",
                     "\"@\"", "\"-\"", "\"~\"", "\"" + eeprom + "\"", "\"*\"", "1", "1"});
        const QString board = m_dir.filePath(QStringLiteral("board.txt"));
        QVERIFY(writeFile(board, file({"3", "2", "\"a.hex\"", "\"S\"", "\"R\"", "\"J\"", "\"A\"", "\"P\"",
                                       "\"E\"", "\"K\"", "\"C\"", "\"L\"", "\"b.eep\"", "\"W\"", "1", "0"})));
        QTest::newRow("a settings file with a protocol option")
            << QStringList{"--settings", board, "--file-ok-char", "OK!"}
            << file({"3", "2", "\"a.hex\"", "\"S\"", "\"R\"", "\"J\"", "\"A\"", "\"P\"", "\"E\"", "\"OK!\"",
                     "\"C\"", "\"L\"", "\"b.eep\"", "\"W\"", "1", "0"});
    }

    void writeSettings()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, written);
        const QString path = m_dir.filePath(QStringLiteral("written/%1.txt").arg(QTest::currentDataTag()));
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));

        const CliResult result = runCli(arguments + QStringList{"--write-settings", path});

        QVERIFY2(result.exitCode == 0, qPrintable(describe(result)));
        QCOMPARE(result.out, QString());
        QCOMPARE(result.err, QString());
        QCOMPARE(readFile(path), written);
    }

    void writeSettingsRefusesAPipe()
    {
        const QString pipe = m_dir.filePath(QStringLiteral("settings-pipe"));
        QVERIFY(makeSpecialFile(pipe, SpecialFile::Pipe));
        const CliResult result = runCli({"--write-settings", pipe});
        QVERIFY2(result.exitCode == 6, qPrintable(describe(result)));
        QVERIFY2(result.err.contains(pipe), qPrintable(result.err));
        QVERIFY(isSpecialFile(pipe, SpecialFile::Pipe));
    }

    // On a full disk --write-settings exited 0 and left an empty file in
    // place of the old one. Now it ends with the file error status, names the
    // file and the reason, and the old file stays as it was.
    void writeSettingsOnAFullDisk()
    {
        FullDisk disk;
        if (!disk.isMounted())
            QSKIP(qPrintable(disk.whyNot()));
        const QString path = disk.filePath(QStringLiteral("tarnwick.txt"));
        const QByteArray old = "3\r\n2\r\n\"a.hex\"\r\n\"S\"\r\n\"R\"\r\n\"J\"\r\n\"A\"\r\n\"P\"\r\n\"E\"\r\n"
                               "\"K\"\r\n\"C\"\r\n\"L\"\r\n\"b.eep\"\r\n\"W\"\r\n1\r\n0\r\n";
        QVERIFY(writeFile(path, old));
        QVERIFY2(disk.fill(), qPrintable(disk.whyNot()));

        const CliResult result = runCli({"--port", "2", "--write-settings", path});

        QVERIFY2(result.exitCode == 6, qPrintable(describe(result)));
        QVERIFY2(result.err.contains(path) && result.err.contains(qt_error_string(ENOSPC)), qPrintable(result.err));
        QCOMPARE(readFile(path), old);
        QCOMPARE(QDir(disk.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList({FullDisk::fillerName(), QStringLiteral("tarnwick.txt")}));
    }

    void helpAndUnreadableSettings()
    {
        const CliResult help = runCli({"--help"});
        QCOMPARE(help.exitCode, 0);
        QVERIFY(help.out.startsWith(QStringLiteral("Usage: tarnwick-cli")));
        QVERIFY(help.out.contains(QStringLiteral("Exit status:")));
        QCOMPARE(help.err, QString());

        const QString missing = m_dir.filePath(QStringLiteral("nowhere/board.txt"));
        const CliResult settings = runCli({"--settings", missing, "--flash", m_flashFile, "--port", "/dev/null"});
        QVERIFY2(settings.exitCode == 6, qPrintable(describe(settings)));
        QVERIFY2(settings.err.startsWith(QStringLiteral("tarnwick-cli: cannot use the settings file ") + missing),
                 qPrintable(settings.err));
    }
};

QTEST_GUILESS_MAIN(TestCli)
#include "test_cli.moc"
