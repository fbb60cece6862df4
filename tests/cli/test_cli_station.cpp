// tarnwick-cli on a production station: files checked before the target is
// touched, a record of every run, bounded runs, the quick end, and several
// boards at once. Each case runs the program as its users do, against
// simulated targets on pseudo-terminals.

#include "sim/simulator_thread.h"
#include "support/cli_test_files.h"
#include "support/hex_file_builder.h"
#include "support/pty_pair.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// From the target's end answer to the file (the file-complete character,
// the last one it sent) until the host closed the port.
std::optional<qint64> closedAfterEndAnswerMs(const Transcript &transcript)
{
    const QByteArray endAnswer = SimOptions().chars.fileCompleteOk;
    const QList<TranscriptEntry> &entries = transcript.entries();
    const auto answered = std::find_if(entries.crbegin(), entries.crend(), [&](const TranscriptEntry &entry) {
        return entry.kind == TranscriptEntry::Kind::Sent && entry.bytes.contains(endAnswer);
    });
    if (answered == entries.crend())
        return std::nullopt;
    const auto closed = std::find_if(answered.base(), entries.cend(), [](const TranscriptEntry &entry) {
        return entry.kind == TranscriptEntry::Kind::Note && entry.bytes == "host closed the port";
    });
    if (closed == entries.cend())
        return std::nullopt;
    return (closed->timeUs - answered->timeUs) / 1000;
}

CliResult runCli(const QStringList &arguments)
{
    return runCliProgram(cliProgram(), arguments, 60000);
}

QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// count simulated targets, each answering a line after answerDelayMs.
std::vector<std::unique_ptr<SimulatorThread>> startTargets(int count, int answerDelayMs)
{
    SimOptions options;
    options.faults.answerDelayMs = answerDelayMs;
    std::vector<std::unique_ptr<SimulatorThread>> targets;
    for (int i = 0; i < count; ++i)
        targets.push_back(startSimulator(options));
    return targets;
}

// What the program showed on a terminal of columns, its standard output
// and standard error both; exitCode -1 when it did not end normally.
struct TerminalRun
{
    QByteArray shown;
    int exitCode = -1;
};

TerminalRun runOnTerminal(const QStringList &arguments, unsigned short columns)
{
    TerminalRun run;
    PtyPair terminal;
    const winsize size{24, columns, 0, 0};
    if (!terminal.isOpen() || ::ioctl(terminal.masterFd(), TIOCSWINSZ, &size) != 0)
        return run;
    const QByteArray slave = QFile::encodeName(terminal.slavePath());
    // Held open here too, so that the program's end hangs nothing up
    // before the last of its output has been read.
    const int held = ::open(slave.constData(), O_RDWR | O_NOCTTY);
    QProcess process;
    process.setChildProcessModifier([slave] {
        const int fd = ::open(slave.constData(), O_RDWR | O_NOCTTY);
        ::dup2(fd, STDOUT_FILENO);
        ::dup2(fd, STDERR_FILENO);
    });
    process.start(cliProgram(), arguments);
    if (process.waitForStarted()) {
        while (!process.waitForFinished(10))
            run.shown += terminal.readFor(50);
        run.shown += terminal.readFor(200);
    }
    ::close(held);
    if (process.exitStatus() == QProcess::NormalExit)
        run.exitCode = process.exitCode();
    return run;
}

// What a terminal shows of bytes written to it, line by line: escape
// sequences left out, and a line redrawn after a carriage return a line of
// its own.
QStringList terminalPieces(const QByteArray &bytes)
{
    QString text = QString::fromUtf8(bytes);
    text.remove(QRegularExpression(QStringLiteral("\x1b\\[[0-9]*[A-Za-z]")));
    return text.split(QRegularExpression(QStringLiteral("[\r\n]")), Qt::SkipEmptyParts);
}

QJsonObject onlyObject(const QString &out)
{
    const QStringList lines = out.split(u'\n', Qt::SkipEmptyParts);
    if (lines.size() != 1)
        return {};
    return QJsonDocument::fromJson(lines.constFirst().toUtf8()).object();
}

} // namespace

class TestCliStation : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QByteArray m_flashData = patternBytes(16 * 24, 1);
    QString m_flashFile;
    QString m_eepromFile;
    QString m_sample; // 65 lines

    // What a run whose device went away must say: the port's status and
    // outcome, the device named as the reason, the window's message kept.
    void checkDeviceLost(const CliResult &result, const QString &device)
    {
        QVERIFY2(result.exitCode == 5 && result.normal(), qPrintable(describe(result)));
        const QJsonObject record = onlyObject(result.out);
        QVERIFY2(!record.isEmpty(), qPrintable(result.out));
        QCOMPARE(record.value("exit_status").toInt(), 5);
        QCOMPARE(record.value("outcome").toString(), QStringLiteral("device_error"));
        QCOMPARE(record.value("message").toString(),
                 QStringLiteral("Error encountered while downloading the firmware file."));
        const QString reason = record.value("failure_reason").toString();
        QVERIFY2(reason.contains(device) && reason.contains(QStringLiteral("went away")), qPrintable(reason));
        QVERIFY2(result.err.contains(QStringLiteral("tarnwick-cli: ") + reason), qPrintable(describe(result)));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(QFile::exists(cliProgram()));
        m_flashFile = writeHexFile(m_dir, QStringLiteral("app.hex"), m_flashData);
        m_eepromFile = writeHexFile(m_dir, QStringLiteral("data.eep"), patternBytes(16 * 4, 2));
        m_sample = QFINDTESTDATA("../../samples/application.hex");
        QVERIFY(!m_sample.isEmpty());
    }

    // A broken file ends the run with status 6 before the port is opened:
    // the target receives nothing, not even the jump command.
    void brokenFilesAreRefused_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("problem");

        QFile sample(QFINDTESTDATA("../../samples/application.hex"));
        QVERIFY(sample.open(QIODevice::ReadOnly));
        QList<QByteArray> lines = sample.readAll().split('\n');
        QByteArray badSum = lines.at(2).trimmed();
        badSum.back() = badSum.back() == '0' ? '1' : '0';
        QList<QByteArray> withBadSum = lines;
        withBadSum[2] = badSum + "\r";
        QTest::newRow("bad checksum on line 3") << withBadSum.join('\n') << "line 3: checksum ";
        QTest::newRow("no end record") << lines.mid(0, 64).join('\n') + '\n' << "no end-of-file record";
        QByteArray tooLong;
        for (int i = 0; i < 32767; ++i)
            tooLong += ":0400100010111213A6\n";
        tooLong += ":00000001FF\n";
        QTest::newRow("32,768 lines") << tooLong << "more than 32767 lines";
        QTest::newRow("empty file") << QByteArray() << "the file is empty";
        QTest::newRow("text file") << QByteArray("firmware v2\n") << "line 1: does not start with a colon";
    }

    void brokenFilesAreRefused()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, problem);
        auto target = startSimulator();
        const QString path = writeFile(m_dir, QStringLiteral("broken.hex"), content);
        const CliResult result = runCli({"--port", target->devicePath(), "--flash", path, "--json"});
        QVERIFY2(result.exitCode == 6, qPrintable(describe(result)));
        QVERIFY2(result.err.startsWith("tarnwick-cli: " + path + ": " + problem), qPrintable(result.err));
        const QJsonObject record = onlyObject(result.out);
        QCOMPARE(record.value("exit_status").toInt(), 6);
        QCOMPARE(record.value("outcome").toString(), QStringLiteral("check_failed"));
        QVERIFY(record.value("message").toString().contains(problem));
        QVERIFY(target->waitUntilDrained(2000));
        QCOMPARE(target->received(), QByteArray());
        QCOMPARE(target->status().recordsReceived, 0);
    }

    // A missing file is found before the port is opened, too.
    void missingFileIsFoundFirst()
    {
        auto target = startSimulator();
        const QString missing = m_dir.filePath(QStringLiteral("missing.hex"));
        const CliResult result = runCli({"--port", target->devicePath(), "--flash", missing});
        QVERIFY2(result.exitCode == 6, qPrintable(describe(result)));
        QVERIFY2(result.err.startsWith("tarnwick-cli: ") && result.err.contains(missing), qPrintable(result.err));
        QVERIFY(target->waitUntilDrained(2000));
        QCOMPARE(target->received(), QByteArray());
    }

    // --no-check sends what it is given, for bootloaders fed another format.
    void noCheckSendsAnyText()
    {
        // A line of no format, and S-records with no data, which cannot be
        // converted into Intel HEX.
        for (const QByteArray &text : {QByteArray("PROGRAM 0100 0C9434\n"), QByteArray("S00600004844521B\n")}) {
            auto target = startSimulator();
            const QString path = writeFile(m_dir, QStringLiteral("other.txt"), text);
            const CliResult result = runCli({"--port", target->devicePath(), "--flash", path, "--no-check",
                                             "--on-error", "stop", "--quiet"});
            QVERIFY2(result.exitCode != 6, qPrintable(describe(result)));
            QVERIFY(target->waitForSent("?", 2000));
            QVERIFY(target->received().contains(text.trimmed()));
        }
    }

    // --json prints one object; --log appends the same, one line per run.
    void recordsOfRuns()
    {
        SimOptions options;
        options.faults.checksumErrorRecord = 7; // the third line of the flash file
        options.faults.checksumErrorTimes = 1;
        auto target = startSimulator(options);
        const QString log = m_dir.filePath(QStringLiteral("station.jsonl"));
        QFile::remove(log);
        const CliResult first = runCli({"--port", target->devicePath(), "--eeprom", m_eepromFile, "--flash",
                                        m_flashFile, "--json", "--log", log, "--quick-end", "--baud", "115200"});
        // The checksum error is recorded by the target, which reports the
        // file complete with errors at its end.
        QVERIFY2(first.exitCode == 1, qPrintable(describe(first)));
        const QJsonObject record = onlyObject(first.out);
        QVERIFY2(!record.isEmpty(), qPrintable(first.out));
        QCOMPARE(record.value("exit_status").toInt(), 1);
        QCOMPARE(record.value("outcome").toString(), QStringLiteral("completed_with_errors"));
        QCOMPARE(record.value("message").toString(), QStringLiteral("Error encountered while downloading file."));
        QCOMPARE(record.value("port").toString(), target->devicePath());
        QCOMPARE(record.value("device").toString(), target->devicePath());
        QCOMPARE(record.value("baud").toInt(), 115200);
        QCOMPARE(record.value("bootloader_version").toDouble(), 1.3);
        QVERIFY(record.value("seconds").isDouble());
        const QJsonArray files = record.value("files").toArray();
        QCOMPARE(files.size(), 2);
        const QJsonObject eeprom = files.at(0).toObject();
        const QJsonObject flash = files.at(1).toObject();
        QCOMPARE(eeprom.value("kind").toString(), QStringLiteral("eeprom"));
        QCOMPARE(eeprom.value("path").toString(), m_eepromFile);
        QCOMPARE(eeprom.value("lines").toInt(), 5);
        QCOMPARE(eeprom.value("lines_sent").toInt(), 5);
        QCOMPARE(eeprom.value("resends").toInt(), 0);
        QCOMPARE(flash.value("kind").toString(), QStringLiteral("flash"));
        QCOMPARE(flash.value("lines").toInt(), 25);
        QCOMPARE(flash.value("lines_sent").toInt(), 25);
        QCOMPARE(flash.value("resends").toInt(), 1);
        QVERIFY(flash.value("seconds").toDouble() > 0);
        // The final message goes to standard error instead.
        QVERIFY(first.err.contains("\nError encountered while downloading file.\n"));

        // A run that fails is recorded too: no bootloader, no version, no file.
        const CliResult second = runCli({"--port", target->devicePath(), "--flash", m_flashFile, "--log", log,
                                         "--ready-char", "Z", "--active-char", "X", "--quiet"});
        QVERIFY2(second.exitCode == 3, qPrintable(describe(second)));
        QCOMPARE(second.out, QStringLiteral("No response from target bootloader.\n"));

        QFile file(log);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = file.readAll().split('\n');
        QCOMPARE(lines.size(), 3); // two records and the end of the last line
        QCOMPARE(QJsonDocument::fromJson(lines.at(0)).object(), record);
        const QJsonObject failed = QJsonDocument::fromJson(lines.at(1)).object();
        QCOMPARE(failed.value("exit_status").toInt(), 3);
        QCOMPARE(failed.value("outcome").toString(), QStringLiteral("no_bootloader_response"));
        QVERIFY(failed.value("bootloader_version").isNull());
        QCOMPARE(failed.value("files").toArray().size(), 0);
    }

    // A settings file that cannot be read: still one record.
    void recordOfUnreadableSettings()
    {
        const QString missing = m_dir.filePath(QStringLiteral("nowhere.txt"));
        const CliResult result = runCli({"--settings", missing, "--port", "3", "--flash", m_flashFile, "--json"});
        QVERIFY2(result.exitCode == 6, qPrintable(describe(result)));
        const QJsonObject record = onlyObject(result.out);
        QCOMPARE(record.value("outcome").toString(), QStringLiteral("settings_error"));
        QCOMPARE(record.value("port").toString(), QStringLiteral("Com 3"));
        QVERIFY(record.value("message").toString().contains(missing));
        QVERIFY(record.value("baud").isNull());
    }

    // --trace: both directions, time-stamped, as they crossed the line.
    void traceOfTheLine()
    {
        auto target = startSimulator();
        const QString trace = m_dir.filePath(QStringLiteral("trace.txt"));
        const CliResult result = runCli({"--port", target->devicePath(), "--flash", m_flashFile, "--trace", trace,
                                         "--quick-end", "--quiet"});
        QVERIFY2(result.exitCode == 0, qPrintable(describe(result)));
        QFile file(trace);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        QVERIFY2(QRegularExpression(QStringLiteral("^ +\\d+\\.\\d{6} > \\$@&\\$\n")).match(QString::fromLatin1(text)).hasMatch(),
                 text.left(200).constData());
        QVERIFY(text.contains(" < ?V1.3"));
        QFile hex(m_flashFile);
        QVERIFY(hex.open(QIODevice::ReadOnly));
        for (const QByteArray &line : hex.readAll().split('\n')) {
            if (!line.trimmed().isEmpty())
                QVERIFY2(text.contains(" > " + line.trimmed() + '\n'), line.constData());
        }
        QVERIFY(text.contains(" < ~\n") || text.contains(" < ~"));
    }

    // A target whose application answers but whose bootloader never becomes
    // ready: the handshake would go on for ever; --timeout ends it with
    // status 9, and the repeated status lines are counted, not repeated.
    void timeoutEndsAnEndlessHandshake()
    {
        auto target = startSimulator();
        const CliResult result = runCli({"--port", target->devicePath(), "--flash", m_flashFile, "--active-char",
                                         "?", "--ready-char", "Z", "--timeout", "5", "--json"});
        QVERIFY2(result.exitCode == 9 && result.normal(), qPrintable(describe(result)));
        QVERIFY2(result.elapsedMs >= 5000 && result.elapsedMs < 8000, qPrintable(describe(result)));
        const QJsonObject record = onlyObject(result.out);
        QCOMPARE(record.value("outcome").toString(), QStringLiteral("timed_out"));
        QCOMPARE(record.value("exit_status").toInt(), 9);
        QVERIFY2(result.err.size() < 4000, qPrintable(describe(result)));
        QVERIFY2(result.err.contains(QRegularExpression(
                     "\n\"Main code responded\\.  Switching to bootloader\\.\" again \\d+ times\n")),
                 qPrintable(result.err));
        QCOMPARE(result.err.count(QStringLiteral("\nMain code responded.")), 1);
        QVERIFY(target->waitForHost(false, 2000));
    }

    // A device that goes away (an adapter unplugged) while the files are
    // being sent is the port's failure, whatever the phase: status 5 and
    // "device_error", never the file's 6. The window's message stays.
    void deviceLostWhateverThePhase_data()
    {
        QTest::addColumn<int>("vanishRecord"); // the target goes away after answering it
        QTest::addColumn<bool>("eepromFirst");
        QTest::newRow("after the first record") << 1 << false;
        QTest::newRow("in the middle of the file") << 12 << false;
        QTest::newRow("at the end record, during the end-of-file wait") << 25 << false;
        QTest::newRow("in the EEPROM file, the flash file to follow") << 2 << true;
    }

    void deviceLostWhateverThePhase()
    {
        QFETCH(int, vanishRecord);
        QFETCH(bool, eepromFirst);
        SimOptions options;
        options.faults.vanishRecord = vanishRecord;
        auto target = startSimulator(options);
        // The full end wait, as the window's: the target goes away while the
        // run still listens after the end answer.
        QStringList arguments{"--port", target->devicePath(), "--flash", m_flashFile, "--json", "--full-end-wait"};
        if (eepromFirst)
            arguments << "--eeprom" << m_eepromFile;
        const CliResult result = runCli(arguments);
        checkDeviceLost(result, target->devicePath());
    }

    // The same before any file: the other end of the line closes while the
    // handshake waits for the ready answer.
    void deviceLostDuringTheHandshake()
    {
        PtyPair pty;
        QVERIFY2(pty.isOpen(), qPrintable(pty.errorString()));
        QProcess process;
        process.start(cliProgram(), {"--port", pty.slavePath(), "--flash", m_flashFile, "--json"});
        QVERIFY(process.waitForStarted());
        // The jump command and the start sequence: the run is in its handshake.
        QByteArray heard;
        QElapsedTimer clock;
        clock.start();
        while (!heard.contains("@&$") && clock.elapsed() < 20000)
            heard += pty.read(1, 1000);
        QVERIFY2(heard.contains("@&$"), heard.constData());
        pty.closeMaster();
        QVERIFY(process.waitForFinished(20000));
        CliResult result;
        result.finished = true;
        result.status = process.exitStatus();
        result.exitCode = process.exitCode();
        result.out = QString::fromUtf8(process.readAllStandardOutput());
        result.err = QString::fromUtf8(process.readAllStandardError());
        checkDeviceLost(result, pty.slavePath());
    }

    // The end of a file ends at the bootloader's end answer, by default as
    // with --quick-end; --full-end-wait waits its full 2 to 3 s, as the
    // window does. Seen from the target: how long after its end answer the
    // host closes the port (how soon exactly: perf_station).
    void endWait_data()
    {
        QTest::addColumn<QStringList>("option");
        QTest::addColumn<bool>("full");
        QTest::newRow("default") << QStringList() << false;
        QTest::newRow("--quick-end") << QStringList{"--quick-end"} << false;
        QTest::newRow("--full-end-wait") << QStringList{"--full-end-wait"} << true;
        QTest::newRow("--full-end-wait, then --quick-end") << QStringList{"--full-end-wait", "--quick-end"} << false;
    }

    void endWait()
    {
        QFETCH(QStringList, option);
        QFETCH(bool, full);
        SimOptions options;
        // Reset by its user once the program waits: an active character sent
        // before the wait began would be taken for a stale byte, and the run
        // would wait for ever.
        options.resetAfterOpenMs = 300;
        auto target = startSimulator(options);
        const CliResult result =
            runCli(QStringList{"--wait", "--port", target->devicePath(), "--flash", m_sample, "--quiet"} + option);
        QVERIFY2(result.exitCode == 0, qPrintable(describe(result)));
        QVERIFY(target->waitForHost(false, 5000));
        const std::optional<qint64> closedAfterMs = closedAfterEndAnswerMs(target->transcript());
        QVERIFY2(closedAfterMs, target->transcript().toText().constData());
        const QString times = QStringLiteral("closed %1 ms after the end answer; %2")
                                  .arg(*closedAfterMs)
                                  .arg(describe(result));
        // The full wait counts three ticks of the whole-second clock from
        // just before the answer came: 2 s at the least, less the few
        // milliseconds the answer took.
        if (full)
            QVERIFY2(*closedAfterMs >= 1900 && result.elapsedMs >= 2000, qPrintable(times));
        else
            QVERIFY2(*closedAfterMs < 1000, qPrintable(times));
    }

    // Each board of a station is a process of its own, given the options
    // of the station: the quick end by default, the full wait when asked,
    // the records re-blocked when asked.
    void boardsTakeTheOptions_data()
    {
        QTest::addColumn<QStringList>("option");
        QTest::addColumn<bool>("full");
        QTest::addColumn<int>("records"); // what each target receives, the end record included
        QTest::newRow("default: 16 records of 16 bytes") << QStringList() << false << 17;
        QTest::newRow("--full-end-wait, 2 records of 128 bytes")
            << QStringList{"--full-end-wait", "--record-bytes", "128"} << true << 3;
    }

    void boardsTakeTheOptions()
    {
        QFETCH(QStringList, option);
        QFETCH(bool, full);
        QFETCH(int, records);
        QTemporaryDir dir;
        const QByteArray data = patternBytes(256, 6);
        const QString file = writeHexFile(dir, QStringLiteral("boards.hex"), data);
        const auto targets = startTargets(2, 0);
        QStringList arguments = QStringList{"--flash", file, "--on-error", "stop", "--quiet"} + option;
        for (const auto &target : targets)
            arguments << "--port" << target->devicePath();
        const CliResult result = runCli(arguments);
        QVERIFY2(result.exitCode == 0, qPrintable(describe(result)));
        for (const auto &target : targets) {
            QCOMPARE(target->flashImage(), data);
            QVERIFY(target->waitForHost(false, 5000));
            QCOMPARE(target->status().recordsReceived, records);
            const std::optional<qint64> closedAfterMs = closedAfterEndAnswerMs(target->transcript());
            QVERIFY2(closedAfterMs, target->transcript().toText().constData());
            const QString times = QStringLiteral("closed %1 ms after the end answer").arg(*closedAfterMs);
            if (full)
                QVERIFY2(*closedAfterMs >= 1900, qPrintable(times));
            else
                QVERIFY2(*closedAfterMs < 1000, qPrintable(times));
        }
    }

    // Standard error a pipe nobody reads any more: the download goes on.
    void closedStandardError()
    {
        auto target = startSimulator();
        int fds[2];
        QVERIFY(::pipe(fds) == 0);
        ::close(fds[0]);
        const int writeEnd = fds[1];
        QProcess process;
        process.setChildProcessModifier([writeEnd] { ::dup2(writeEnd, STDERR_FILENO); });
        process.start(cliProgram(), {"--port", target->devicePath(), "--flash", m_flashFile, "--quick-end"});
        QVERIFY(process.waitForFinished(30000));
        ::close(writeEnd);
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        QCOMPARE(process.readAllStandardOutput(), QByteArray("Flash File successfully downloaded.\n"));
        QCOMPARE(target->flashImage(), m_flashData);
    }

    // Three boards at once, each its own download, its progress line and its
    // row of the table. (That they take about the time of one: perf_station.)
    void threeBoardsAtOnce()
    {
        QTemporaryDir dir;
        const QByteArray data = patternBytes(16 * 300, 4);
        const QString file = writeHexFile(dir, QStringLiteral("station.hex"), data);
        const auto targets = startTargets(3, 2);

        const QString log = dir.filePath(QStringLiteral("station.jsonl"));
        QStringList arguments{"--flash", file, "--quick-end", "--on-error", "stop", "--log", log};
        for (const auto &target : targets)
            arguments << "--port" << target->devicePath();
        const CliResult three = runCli(arguments);
        QVERIFY2(three.exitCode == 0, qPrintable(describe(three)));
        for (const auto &target : targets)
            QCOMPARE(target->flashImage(), data);
        // The table: a heading and a line per board, in the order given. The
        // columns are as wide as the longest name, so a shorter name is
        // followed by more spaces (pts/7 and pts/10 on one station).
        const QStringList table = three.out.split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(table.size(), 4);
        QVERIFY(table.at(0).startsWith("port"));
        for (int i = 0; i < 3; ++i) {
            const QRegularExpression row(u'^' + QRegularExpression::escape(targets.at(i)->devicePath())
                                         + QStringLiteral(" {2,}\\S.* success \\(0\\) "));
            QVERIFY2(row.match(table.at(i + 1)).hasMatch(), qPrintable(three.out));
        }
        // One progress line per board, each labelled with its port.
        for (const auto &target : targets) {
            const QRegularExpression line(QStringLiteral("(^|\n)") + QRegularExpression::escape(target->devicePath())
                                          + QStringLiteral(" {2,}FLASH  \\[#{20}\\] 301/301 lines"));
            QVERIFY2(line.match(three.err).hasMatch(), qPrintable(three.err));
        }
        QFile records(log);
        QVERIFY(records.open(QIODevice::ReadOnly));
        QCOMPARE(records.readAll().count('\n'), 3);
    }

    // One board on a terminal of 80 columns: the bar is redrawn in place and
    // never wraps, though a file of thousands of lines makes it 91
    // characters long in full.
    void progressBarFitsTheTerminal()
    {
        QTemporaryDir dir;
        const QByteArray data = patternBytes(16 * 1000, 6);
        const QString file = writeHexFile(dir, QStringLiteral("big.hex"), data);
        const auto targets = startTargets(1, 0);
        const TerminalRun run =
            runOnTerminal({"--port", targets.front()->devicePath(), "--flash", file, "--quick-end"}, 80);
        QVERIFY2(run.exitCode == 0, run.shown.constData());
        QCOMPARE(targets.front()->flashImage(), data);
        const QStringList bars = terminalPieces(run.shown).filter(QRegularExpression(QStringLiteral("^FLASH ")));
        QVERIFY2(!bars.isEmpty(), run.shown.constData());
        for (const QString &bar : bars)
            QVERIFY2(bar.size() < 80, qPrintable(bar));
        QVERIFY2(bars.constLast().startsWith(QStringLiteral("FLASH  [####################] 1001/1001 lines, 100%")),
                 qPrintable(bars.constLast()));
    }

    // On a terminal of 80 columns, with port names longer than half of it:
    // each board's line, made from the state and progress its download
    // reports on its own pipe, fits the terminal, and so does the table,
    // its columns aligned.
    void severalBoardsOnATerminal()
    {
        QTemporaryDir dir;
        const QByteArray data = patternBytes(16 * 200, 5);
        const QString file = writeHexFile(dir, QStringLiteral("station.hex"), data);
        // A second or more of sending: several drawings of the lines.
        const auto targets = startTargets(2, 5);
        QStringList arguments{"--flash", file, "--quick-end", "--on-error", "stop"};
        for (int i = 0; i < 2; ++i) {
            // As a stable name of an adapter in /dev/serial/by-id is.
            const QString link = dir.filePath(QStringLiteral("usb-FTDI_FT232R_USB_UART_A50285B%1-if00-port0").arg(i));
            QVERIFY(QFile::link(targets.at(i)->devicePath(), link));
            arguments << "--port" << link;
        }
        const TerminalRun run = runOnTerminal(arguments, 80);
        QVERIFY2(run.exitCode == 0, run.shown.constData());
        const QByteArray &shown = run.shown;
        for (const auto &target : targets)
            QCOMPARE(target->flashImage(), data);

        const QStringList pieces = terminalPieces(shown);
        for (const QString &piece : pieces)
            QVERIFY2(piece.size() < 80, qPrintable(piece));
        // Each board's progress, from the board's own reports, under its
        // name shortened in the middle; then its final message.
        for (int i = 0; i < 2; ++i) {
            const QString label = QStringLiteral("^\\S+\\.\\.\\.\\S*B%1-if00-port0  ").arg(i);
            const QRegularExpression progress(label + QStringLiteral("FLASH  .*[0-9]+/201 lines, [0-9]+%"));
            const QRegularExpression done(label + QStringLiteral("Flash File successfully downloaded\\.$"));
            QVERIFY2(!pieces.filter(progress).isEmpty(), qPrintable(pieces.join(u'\n')));
            QVERIFY2(!pieces.filter(done).isEmpty(), qPrintable(pieces.join(u'\n')));
        }
        // The table: the heading and a row per board, each column starting
        // where the heading's does.
        const qsizetype heading = pieces.lastIndexOf(QRegularExpression(QStringLiteral("port +device +outcome +seconds")));
        QVERIFY2(heading >= 0 && heading + 2 < pieces.size(), shown.constData());
        const qsizetype outcomeColumn = pieces.at(heading).indexOf(QStringLiteral("outcome"));
        const qsizetype deviceColumn = pieces.at(heading).indexOf(QStringLiteral("device"));
        for (qsizetype row = heading + 1; row <= heading + 2; ++row) {
            QCOMPARE(pieces.at(row).indexOf(QStringLiteral("success (0)")), outcomeColumn);
            QCOMPARE(pieces.at(row).indexOf(QStringLiteral("/dev/")), deviceColumn);
            QCOMPARE(pieces.at(row).size(), pieces.at(heading).size());
        }
    }

    // On a terminal a board's failure stays in view above the lines of the
    // boards, labelled with its port, as the board reported it.
    void failureStaysInViewOnATerminal()
    {
        const auto targets = startTargets(1, 0);
        const QString missing = QStringLiteral("/dev/tarnwick-no-such-tty");
        const TerminalRun run = runOnTerminal({"--flash", m_flashFile, "--quick-end", "--on-error", "stop", "--port",
                                               targets.front()->devicePath(), "--port", missing},
                                              80);
        QCOMPARE(run.exitCode, 5);
        const QStringList pieces = terminalPieces(run.shown);
        const QRegularExpression kept(u'^' + QRegularExpression::escape(missing) + QStringLiteral(" +tarnwick-cli: .*")
                                      + QRegularExpression::escape(missing));
        QVERIFY2(!pieces.filter(kept).isEmpty(), run.shown.constData());
        QCOMPARE(targets.front()->flashImage(), m_flashData);
    }

    // One board's fault disturbs no other; the exit status is that of the
    // first board that failed, in the order given; --json carries them all.
    void boardsFailAlone()
    {
        SimOptions stopping;
        stopping.faults.checksumErrorRecord = 3;
        stopping.faults.checksumErrorTimes = 3;
        auto good = startSimulator();
        auto refusing = startSimulator(stopping);
        auto good2 = startSimulator();
        const QString missing = QStringLiteral("/dev/tarnwick-no-such-tty");
        const CliResult result =
            runCli({"--flash", m_flashFile, "--on-error", "stop", "--json", "--port", good->devicePath(), "--port",
                    refusing->devicePath(), "--port", missing, "--port", good2->devicePath(), "--quick-end"});
        QVERIFY2(result.exitCode == 7, qPrintable(describe(result)));
        const QJsonObject whole = onlyObject(result.out);
        QCOMPARE(whole.value("exit_status").toInt(), 7);
        const QJsonArray boards = whole.value("boards").toArray();
        QCOMPARE(boards.size(), 4);
        const QList<QPair<QString, int>> expected{
            {good->devicePath(), 0}, {refusing->devicePath(), 7}, {missing, 5}, {good2->devicePath(), 0}};
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(boards.at(i).toObject().value("port").toString(), expected.at(i).first);
            QCOMPARE(boards.at(i).toObject().value("exit_status").toInt(), expected.at(i).second);
        }
        QCOMPARE(good->flashImage(), m_flashData);
        QCOMPARE(good2->flashImage(), m_flashData);
        QVERIFY(refusing->waitForHost(false, 2000));
    }

    // Ctrl-C stops every board before its next line, with the status of an
    // interrupt; so does SIGHUP (the station's terminal closed).
    void interruptSeveralBoards_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGINT") << SIGINT;
        QTest::newRow("SIGHUP") << SIGHUP;
    }

    void interruptSeveralBoards()
    {
        QFETCH(int, signalNumber);
        SimOptions slow;
        slow.faults.answerDelayMs = 15;
        auto first = startSimulator(slow);
        auto second = startSimulator(slow);
        QTemporaryDir dir;
        const QString big = writeHexFile(dir, QStringLiteral("big.hex"), patternBytes(16 * 400, 3));
        QProcess process;
        process.start(cliProgram(), {"--flash", big, "--on-error", "stop", "--port", first->devicePath(), "--port",
                                     second->devicePath()});
        QVERIFY(process.waitForStarted());
        QVERIFY(first->waitForRecords(10, 10000) && second->waitForRecords(10, 10000));
        ::kill(pid_t(process.processId()), signalNumber);
        QVERIFY(process.waitForFinished(5000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 8);
        QVERIFY(first->status().recordsReceived < 300 && second->status().recordsReceived < 300);
        QVERIFY(first->waitForHost(false, 2000) && second->waitForHost(false, 2000));
    }
};

QTEST_GUILESS_MAIN(TestCliStation)
#include "test_cli_station.moc"
