// tarnwick-cli --monitor: the target's output on the user's terminal after a
// download or instead of one, the keys typed sent to the target, and the
// terminal given back as it was however the monitor ends. The program runs
// as a process of its own with a pseudo-terminal as its terminal and another
// as the serial device.

#include "cli/options/cli_options.h"
#include "station/exit_codes.h"
#include "cli/monitor/line_stamps.h"
#include "sim/simulator_thread.h"
#include "support/cli_test_files.h"
#include "support/pty_pair.h"
#include "support/terminal_session.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <functional>
#include <termios.h>

namespace {

// Generous bounds: the machine may be loaded.
constexpr int StartMs = 20000;
constexpr int EndMs = 20000;
constexpr int ArriveMs = 10000;

const QRegularExpression StampedLine(QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d\\] "));

// How a monitor on a terminal is ended, and what the program says then.
struct Ending
{
    std::function<void(TerminalSession &, PtyPair &)> act;
    int exitCode;
    QString said; // on standard error; empty: nothing asked of it
};

// tarnwick-cli monitors device on terminal, and has taken the terminal's
// keys.
bool monitorStarted(TerminalSession &terminal, const PtyPair &device, const QStringList &options)
{
    return device.isOpen() && terminal.isOpen()
        && terminal.start(cliProgram(), QStringList{"--port", device.slavePath(), "--monitor"} + options)
        && terminal.waitForKeysMode(StartMs);
}

} // namespace

Q_DECLARE_METATYPE(Ending)

class TestCliMonitor : public QObject
{
    Q_OBJECT

private slots:
    void stampsBeginEachLine_data()
    {
        QTest::addColumn<QByteArrayList>("chunks");
        QTest::addColumn<QByteArray>("shown");
        const QByteArray s = "[01:02:03.004] ";
        QTest::newRow("one whole line") << QByteArrayList{"boot\r\n"} << s + "boot\r\n";
        QTest::newRow("two lines in one chunk") << QByteArrayList{"a\nb\n"} << s + "a\n" + s + "b\n";
        QTest::newRow("a line in pieces keeps its one stamp")
            << QByteArrayList{"he", "llo\r", "\n"} << s + "hello\r\n";
        QTest::newRow("the next stamp waits for the next line's first byte")
            << QByteArrayList{"x\n", "", "y"} << s + "x\n" + s + "y";
        QTest::newRow("a lone CR redraws the line without a stamp")
            << QByteArrayList{"10%\r20%\r"} << s + "10%\r20%\r";
        QTest::newRow("empty lines are stamped") << QByteArrayList{"\n\n"} << s + "\n" + s + "\n";
        QTest::newRow("no bytes, no stamp") << QByteArrayList{""} << QByteArray();
    }

    void stampsBeginEachLine()
    {
        QFETCH(QByteArrayList, chunks);
        QFETCH(QByteArray, shown);
        LineStamps stamps;
        QByteArray out;
        for (const QByteArray &chunk : std::as_const(chunks))
            out += stamps.stamped(chunk, QTime(1, 2, 3, 4));
        QCOMPARE(out, shown);
    }

    void optionsTogether_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("error"); // empty: accepted
        QTest::newRow("monitor alone") << QStringList{"--monitor"} << QString();
        QTest::newRow("with its rate and stamps")
            << QStringList{"--monitor", "--monitor-baud", "250000", "--monitor-timestamps"} << QString();
        QTest::newRow("several ports")
            << QStringList{"--monitor", "-p", "/dev/a", "-p", "/dev/b", "--on-error", "stop"}
            << "--monitor watches one port: name only one --port";
        QTest::newRow("json shares standard output")
            << QStringList{"--monitor", "--json"}
            << "--monitor writes the target's output to standard output, which --json would share; "
               "--log FILE keeps the record";
        QTest::newRow("a rate of nothing") << QStringList{"--monitor", "--monitor-baud", "0"}
                                           << "--monitor-baud 0: the rate must be a positive whole number of bits per second";
        QTest::newRow("a rate in words") << QStringList{"--monitor", "--monitor-baud", "fast"}
                                         << "--monitor-baud fast: the rate must be a positive whole number of bits per second";
        QTest::newRow("a rate without the monitor")
            << QStringList{"--monitor-baud", "9600"} << "--monitor-baud and --monitor-timestamps need --monitor";
        QTest::newRow("stamps without the monitor")
            << QStringList{"--monitor-timestamps"} << "--monitor-baud and --monitor-timestamps need --monitor";
    }

    void optionsTogether()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, error);
        const CliParseResult parsed = parseCliArguments(QStringList{"tarnwick-cli"} + arguments);
        QCOMPARE(parsed.error, error);
        if (error.isEmpty()) {
            QVERIFY(parsed.options.monitor);
            QCOMPARE(parsed.options.monitorTimestamps, arguments.contains("--monitor-timestamps"));
        }
    }

    // --monitor with nothing to send, on a terminal: no handshake, the
    // target's output on the screen as it comes, every key typed sent as
    // typed, the line at the monitor's rate without flow control, and the
    // terminal exactly as before whichever way the monitor ends.
    void monitorOnTerminal_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("rate");
        QTest::addColumn<Ending>("ending");
        const QStringList atDownloadRate{"--baud", "115200"};
        const QStringList atOwnRate{"--baud", "115200", "--monitor-baud", "9600"};
        QTest::newRow("Ctrl-] typed")
            << atDownloadRate << "115200"
            << Ending{[](TerminalSession &t, PtyPair &) { t.type("\x1d"); }, ExitCode::Success, {}};
        QTest::newRow("Ctrl-C typed")
            << atOwnRate << "9600"
            << Ending{[](TerminalSession &t, PtyPair &) { t.type("\x03"); }, ExitCode::Success, {}};
        QTest::newRow("SIGTERM") << atDownloadRate << "115200"
                                 << Ending{[](TerminalSession &t, PtyPair &) { t.signal(SIGTERM); }, ExitCode::Success, {}};
        QTest::newRow("SIGINT") << atOwnRate << "9600"
                                << Ending{[](TerminalSession &t, PtyPair &) { t.signal(SIGINT); }, ExitCode::Success, {}};
        QTest::newRow("--timeout") << atDownloadRate + QStringList{"--timeout", "4"} << "115200"
                                   << Ending{[](TerminalSession &, PtyPair &) {}, ExitCode::Success,
                                             "--timeout 4 s has passed"};
        QTest::newRow("the device goes away")
            << atDownloadRate << "115200"
            << Ending{[](TerminalSession &, PtyPair &device) { device.closeMaster(); }, ExitCode::PortError,
                      "the device went away"};
    }

    void monitorOnTerminal()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, rate);
        QFETCH(Ending, ending);
        PtyPair device;
        TerminalSession terminal;
        QVERIFY2(device.isOpen() && terminal.isOpen(), qPrintable(device.errorString() + terminal.errorString()));
        termios before{};
        QVERIFY(terminal.settings(&before));

        QVERIFY2(monitorStarted(terminal, device, options), qPrintable(terminal.describe()));
        const QString hint = terminal.errorsUntil("quits", StartMs);
        QVERIFY2(hint.contains("monitoring " + device.slavePath() + " at " + rate + " baud; keys typed go to the "
                               "target, Ctrl-] or Ctrl-C quits"),
                 qPrintable(terminal.describe()));
        termios during{};
        QVERIFY(terminal.settings(&during));
        QCOMPARE(during.c_lflag & (ICANON | ECHO | ISIG), tcflag_t(0));
        QCOMPARE(during.c_iflag & (ICRNL | IXON), tcflag_t(0));
        QVERIFY2(device.slaveSettings().startsWith(rate + ','), qPrintable(device.slaveSettings()));
        QCOMPARE(device.slaveInputFlags() & (IXON | IXOFF), 0u);

        // What the target sends, as it comes: a partial line at once.
        QVERIFY(device.write("booting"));
        QVERIFY2(terminal.readScreenUntil("booting", ArriveMs).contains("booting"), qPrintable(terminal.describe()));
        QVERIFY(device.write(" done\nready\n"));
        QVERIFY2(terminal.readScreenUntil("ready\r\n", ArriveMs).contains(" done\r\nready\r\n"),
                 qPrintable(terminal.describe()));
        // Keys as typed, Ctrl-S and Ctrl-Z too; before them nothing at all
        // went to the target (no handshake).
        const QByteArray keys = "led on\r\x13\x1a";
        QVERIFY(terminal.type(keys));
        QCOMPARE(device.read(int(keys.size()), ArriveMs), keys);

        ending.act(terminal, device);
        QVERIFY2(terminal.finish(EndMs), qPrintable(terminal.describe()));
        QVERIFY2(terminal.normalExit() && terminal.exitCode() == ending.exitCode, qPrintable(terminal.describe()));
        if (!ending.said.isEmpty())
            QVERIFY2(terminal.errors().contains(ending.said), qPrintable(terminal.describe()));
        if (ending.exitCode == ExitCode::PortError)
            QVERIFY2(terminal.errors().contains(device.slavePath()), qPrintable(terminal.describe()));
        termios after{};
        QVERIFY(terminal.settings(&after));
        QVERIFY2(sameTerminalSettings(before, after), "the terminal was not given back as it was");
        // The keys that ended the monitor were not sent.
        QCOMPARE(device.readFor(200), QByteArray());
    }

    // Keys typed in one go up to Ctrl-] are sent, the rest is not.
    void keysBeforeTheQuitKeyAreSent()
    {
        PtyPair device;
        TerminalSession terminal;
        QVERIFY2(monitorStarted(terminal, device, {"--quiet"}), qPrintable(terminal.describe()));
        QVERIFY(terminal.type("ab\x1d" "cd"));
        QVERIFY2(terminal.finish(EndMs), qPrintable(terminal.describe()));
        QCOMPARE(terminal.exitCode(), ExitCode::Success);
        QCOMPARE(device.readFor(300), QByteArray("ab"));
        // --quiet leaves out the hint.
        QVERIFY2(!terminal.errors().contains("quits"), qPrintable(terminal.errors()));
    }

    void timestampsOnTheScreen()
    {
        PtyPair device;
        TerminalSession terminal;
        QVERIFY2(monitorStarted(terminal, device, {"--monitor-timestamps"}), qPrintable(terminal.describe()));
        QVERIFY(device.write("first"));
        QByteArray screen = terminal.readScreenUntil("first", ArriveMs);
        QVERIFY(device.write(" line\nsecond line\n"));
        screen += terminal.readScreenUntil("second line\r\n", ArriveMs);
        QVERIFY(terminal.type("\x1d"));
        QVERIFY2(terminal.finish(EndMs), qPrintable(terminal.describe()));
        const QStringList lines = QString::fromLatin1(screen).split(QStringLiteral("\r\n"));
        QCOMPARE(lines.size(), 3);
        QVERIFY2(StampedLine.match(lines.at(0)).hasMatch(), qPrintable(screen));
        QCOMPARE(lines.at(0).mid(15), QStringLiteral("first line"));
        QVERIFY2(StampedLine.match(lines.at(1)).hasMatch(), qPrintable(screen));
        QCOMPARE(lines.at(1).mid(15), QStringLiteral("second line"));
        QCOMPARE(lines.at(2), QString());
    }

    // Standard input that is no terminal is neither changed nor read: what it
    // holds never reaches the target, and the output is the target's bytes
    // as they came.
    void inputThatIsNoTerminalIsLeftAlone()
    {
        PtyPair device;
        QVERIFY(device.isOpen());
        QTemporaryDir dir;
        QFile input(dir.filePath("keys"));
        QVERIFY(input.open(QIODevice::WriteOnly) && input.write("not for the target\n") > 0);
        input.close();
        QProcess process;
        process.setStandardInputFile(input.fileName());
        process.start(cliProgram(), {"--port", device.slavePath(), "--monitor", "--timeout", "3"});
        QVERIFY(process.waitForStarted());
        // Once it says so, the monitor listens.
        QByteArray errors;
        QElapsedTimer opened;
        opened.start();
        while (!errors.contains("Ctrl-C quits") && opened.elapsed() < StartMs) {
            process.waitForReadyRead(100);
            errors += process.readAllStandardError();
        }
        QVERIFY2(errors.contains("; Ctrl-C quits"), errors.constData());
        QVERIFY(device.write("a\nb"));
        QVERIFY(process.waitForFinished(EndMs));
        QCOMPARE(process.exitCode(), ExitCode::Success);
        QCOMPARE(process.readAllStandardOutput(), QByteArray("a\nb"));
        QCOMPARE(device.readFor(200), QByteArray());
    }

    // A reader of standard output that has gone (head has what it wanted)
    // ends the monitor, with the download's status.
    void outputReaderGone()
    {
        PtyPair device;
        QVERIFY(device.isOpen());
        QProcess pipeline;
        pipeline.setStandardInputFile(QProcess::nullDevice());
        pipeline.start("sh", {"-c", "\"$0\" --port \"$1\" --monitor --timeout 30 | head -c 3; wait", cliProgram(), device.slavePath()});
        QVERIFY(pipeline.waitForStarted());
        QElapsedTimer elapsed;
        elapsed.start();
        // The target goes on talking; the pipeline ends only when
        // tarnwick-cli does.
        while (!pipeline.waitForFinished(100) && elapsed.elapsed() < EndMs)
            device.write("abcdef\n");
        QVERIFY2(pipeline.state() == QProcess::NotRunning, "the monitor went on after its reader had gone");
        QCOMPARE(pipeline.readAllStandardOutput(), QByteArray("abc"));
    }

    // After a download that succeeded the port stays open for the monitor;
    // after one that failed there is no monitor.
    void downloadThenMonitor()
    {
        QTemporaryDir dir;
        const QString file = writeHexFile(dir, QStringLiteral("app.hex"), patternBytes(600, 3));
        auto target = startSimulator();
        TerminalSession terminal;
        QVERIFY(terminal.isOpen());
        termios before{};
        QVERIFY(terminal.settings(&before));
        QVERIFY(terminal.start(cliProgram(), {"--port", target->devicePath(), "--flash", file, "--monitor",
                                              "--on-error", "stop"}));
        const QByteArray done = terminal.readScreenUntil("successfully downloaded.", StartMs);
        QVERIFY2(done.contains("Flash File successfully downloaded.\r\n"), qPrintable(terminal.describe()));
        QVERIFY2(terminal.waitForKeysMode(StartMs), qPrintable(terminal.describe()));
        QVERIFY(target->waitForHost(true, ArriveMs));
        QVERIFY(terminal.type("run\r"));
        QElapsedTimer waited;
        waited.start();
        while (!target->received().endsWith("run\r") && waited.elapsed() < ArriveMs)
            QTest::qWait(20);
        QVERIFY2(target->received().endsWith("run\r"), qPrintable(terminal.describe()));
        QVERIFY(terminal.type("\x03"));
        QVERIFY2(terminal.finish(EndMs), qPrintable(terminal.describe()));
        QCOMPARE(terminal.exitCode(), ExitCode::Success);
        termios after{};
        QVERIFY(terminal.settings(&after));
        QVERIFY(sameTerminalSettings(before, after));
    }

    void noMonitorAfterAFailedDownload()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath("broken.hex");
        QFile broken(file);
        QVERIFY(broken.open(QIODevice::WriteOnly) && broken.write(":10000000ZZ\n") > 0);
        broken.close();
        PtyPair device;
        QVERIFY(device.isOpen());
        const CliResult result = runCliProgram(cliProgram(), {"--port", device.slavePath(), "--flash", file, "--monitor"},
                                               EndMs);
        QVERIFY2(result.finished && result.exitCode == ExitCode::FileError, qPrintable(describe(result)));
        QVERIFY2(!result.err.contains("monitoring"), qPrintable(describe(result)));
    }
};

QTEST_GUILESS_MAIN(TestCliMonitor)
#include "test_cli_monitor.moc"
