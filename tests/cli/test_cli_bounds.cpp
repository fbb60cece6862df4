// tarnwick-cli --timeout as a promise: the run ends within its bound plus a
// second whatever it is blocked on outside the event loop (a question nobody
// answers, a pipe nobody reads, a FIFO nobody opens), alone or as one board of
// a station. The bounds checked here are generous (the timeout plus ten
// seconds): they tell a run that ends from one that hangs, not how fast it ends.

#include "sim/simulator_thread.h"
#include "support/cli_test_files.h"
#include "support/hex_file_builder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <string>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr int TimeoutSeconds = 3;
// Far more than the second promised: a loaded machine must not fail the test,
// and a run that hangs still does.
constexpr int MarginMs = 10000;
constexpr int BoundMs = TimeoutSeconds * 1000 + MarginMs;

// A handshake that never ends: the application answers the jump command, but
// the bootloader never sends this ready character.
const QStringList EndlessHandshake{"--active-char", "?", "--ready-char", "Z"};

// A pipe whose reader is there but reads nothing, already full: the next
// write to it waits for ever. The write end is blocking, as a shell's pipe is.
struct FullPipe
{
    int readEnd = -1;
    int writeEnd = -1;

    bool make()
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return false;
        readEnd = fds[0];
        writeEnd = fds[1];
        const int flags = ::fcntl(writeEnd, F_GETFL);
        ::fcntl(writeEnd, F_SETFL, flags | O_NONBLOCK);
        const QByteArray block(4096, 'x');
        while (::write(writeEnd, block.constData(), size_t(block.size())) > 0) {
        }
        ::fcntl(writeEnd, F_SETFL, flags);
        return true;
    }
    ~FullPipe()
    {
        if (readEnd >= 0)
            ::close(readEnd);
        if (writeEnd >= 0)
            ::close(writeEnd);
    }
};

QList<QJsonObject> logRecords(const QString &path)
{
    QList<QJsonObject> records;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return records;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (!line.isEmpty())
            records << QJsonDocument::fromJson(line).object();
    }
    return records;
}

// The processes a process has started, as the kernel lists them.
QList<qint64> childrenOf(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/task/%1/children").arg(pid));
    QList<qint64> children;
    if (!file.open(QIODevice::ReadOnly))
        return children;
    for (const QByteArray &word : file.readAll().simplified().split(' ')) {
        if (!word.isEmpty())
            children << word.toLongLong();
    }
    return children;
}

} // namespace

class TestCliBounds : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_flashFile;

private slots:
    void initTestCase()
    {
        QVERIFY2(QFile::exists(cliProgram()), qPrintable(cliProgram() + " is not built"));
        QVERIFY(m_dir.isValid());
        m_flashFile = writeHexFile(m_dir, QStringLiteral("app.hex"), patternBytes(16 * 24, 1));
    }

    // A question on a terminal that nobody answers: --timeout answers it no,
    // and the run ends with the timeout's status.
    void questionNobodyAnswers()
    {
        SimOptions options;
        options.faults.checksumErrorRecord = 5;
        options.faults.checksumErrorTimes = 3;
        auto target = startSimulator(options);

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
        QElapsedTimer clock;
        clock.start();
        process.start(cliProgram(), {"--port", target->devicePath(), "--flash", m_flashFile, "--timeout",
                                     QString::number(TimeoutSeconds)});
        QVERIFY(process.waitForStarted());
        // The screen is read (a terminal nobody reads is the pipe case), but
        // nothing is ever typed.
        QByteArray screen;
        while (process.state() != QProcess::NotRunning && clock.elapsed() < BoundMs) {
            process.waitForFinished(100);
            char buffer[512];
            pollfd fd{master, POLLIN, 0};
            while (::poll(&fd, 1, 0) > 0) {
                const ssize_t n = ::read(master, buffer, sizeof buffer);
                if (n <= 0)
                    break;
                screen.append(buffer, n);
            }
        }
        ::close(master);
        QVERIFY2(process.state() == QProcess::NotRunning, screen.constData());
        QVERIFY2(screen.contains("Continue with download? [y/N] "), screen.constData());
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 9);
        QVERIFY2(screen.contains("tarnwick-cli: --timeout 3 s has passed"), screen.constData());
        QVERIFY(target->waitForHost(false, 2000));
    }

    // Standard output or error a pipe that nobody reads: the run still ends
    // by its bound, and its record reaches the log.
    void outputNobodyReads_data()
    {
        QTest::addColumn<bool>("outFull");
        QTest::addColumn<bool>("errFull");
        QTest::addColumn<int>("boards");
        QTest::newRow("standard error: status lines") << false << true << 1;
        QTest::newRow("standard output: --json") << true << false << 1;
        QTest::newRow("both") << true << true << 1;
        QTest::newRow("a station of two boards, standard error") << false << true << 2;
        QTest::newRow("a station of two boards, standard output") << true << false << 2;
    }

    void outputNobodyReads()
    {
        QFETCH(bool, outFull);
        QFETCH(bool, errFull);
        QFETCH(int, boards);
        std::vector<std::unique_ptr<SimulatorThread>> targets;
        QTemporaryDir dir;
        const QString log = dir.filePath(QStringLiteral("runs.jsonl"));
        QStringList arguments = EndlessHandshake;
        arguments << "--flash" << m_flashFile << "--json" << "--log" << log << "--timeout"
                  << QString::number(TimeoutSeconds);
        if (boards > 1)
            arguments << "--on-error" << "stop";
        for (int i = 0; i < boards; ++i) {
            targets.push_back(startSimulator());
            arguments << "--port" << targets.back()->devicePath();
        }
        FullPipe outPipe;
        FullPipe errPipe;
        QVERIFY(outPipe.make() && errPipe.make());
        const int outFd = outFull ? outPipe.writeEnd : -1;
        const int errFd = errFull ? errPipe.writeEnd : -1;
        QProcess process;
        process.setChildProcessModifier([outFd, errFd] {
            if (outFd >= 0)
                ::dup2(outFd, STDOUT_FILENO);
            if (errFd >= 0)
                ::dup2(errFd, STDERR_FILENO);
        });
        process.setStandardInputFile(QProcess::nullDevice());
        QElapsedTimer clock;
        clock.start();
        process.start(cliProgram(), arguments);
        QVERIFY(process.waitForStarted());
        const bool ended = process.waitForFinished(BoundMs);
        const qint64 elapsed = clock.elapsed();
        if (!ended) {
            process.kill();
            process.waitForFinished();
        }
        const QByteArray err = process.readAllStandardError();
        QVERIFY2(ended, qPrintable(QStringLiteral("still running after %1 ms").arg(elapsed)));
        QVERIFY2(elapsed >= TimeoutSeconds * 1000, qPrintable(QString::number(elapsed)));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QVERIFY2(process.exitCode() == 9, err.constData());
        const QList<QJsonObject> records = logRecords(log);
        QCOMPARE(records.size(), boards);
        for (qsizetype i = 0; i < records.size(); ++i) {
            QCOMPARE(records.at(i).value("outcome").toString(), QStringLiteral("timed_out"));
            QCOMPARE(records.at(i).value("exit_status").toInt(), 9);
            QCOMPARE(records.at(i).value("port").toString(), targets.at(i)->devicePath());
        }
        for (const auto &target : targets)
            QVERIFY(target->waitForHost(false, 2000));
    }

    // A --log or --trace that is a FIFO nobody opens for reading: the opening
    // does not block the run past its bound, and the failure names the FIFO.
    void fifoNobodyReads_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("failure");
        QTest::newRow("--log") << "--log" << "tarnwick-cli: cannot append to the log %1: ";
        QTest::newRow("--trace") << "--trace" << "tarnwick-cli: cannot write the trace %1: ";
    }

    void fifoNobodyReads()
    {
        QFETCH(QString, option);
        QFETCH(QString, failure);
        auto target = startSimulator();
        QTemporaryDir dir;
        const QString fifo = dir.filePath(QStringLiteral("nobody-reads"));
        QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
        const CliResult result = runCliProgram(cliProgram(),
                                               {"--port", target->devicePath(), "--flash", m_flashFile, option, fifo,
                                                "--timeout", QString::number(TimeoutSeconds)},
                                               BoundMs);
        QVERIFY2(result.finished && result.normal(), qPrintable(describe(result)));
        QVERIFY2(result.exitCode == 6, qPrintable(describe(result)));
        QVERIFY2(result.err.contains(failure.arg(fifo) + "it is a FIFO that no process opened for reading\n"),
                 qPrintable(describe(result)));
        // Refused before anything was sent.
        QCOMPARE(target->status().recordsReceived, 0);
    }

    // Standard error a terminal whose output is stopped (Ctrl-S): it takes
    // nothing, and the run still ends by its bound with the timeout's status.
    void stoppedTerminal()
    {
        auto target = startSimulator();
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        QVERIFY(master >= 0);
        QVERIFY(::grantpt(master) == 0 && ::unlockpt(master) == 0);
        const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
        QVERIFY(slave >= 0);
        QVERIFY(::tcflow(slave, TCOOFF) == 0);
        QProcess process;
        process.setChildProcessModifier([slave] { ::dup2(slave, STDERR_FILENO); });
        process.setStandardInputFile(QProcess::nullDevice());
        QElapsedTimer clock;
        clock.start();
        process.start(cliProgram(), {"--port", target->devicePath(), "--flash", m_flashFile, "--timeout",
                                     QString::number(TimeoutSeconds)});
        QVERIFY(process.waitForStarted());
        const bool ended = process.waitForFinished(BoundMs);
        const qint64 elapsed = clock.elapsed();
        if (!ended) {
            process.kill();
            process.waitForFinished();
        }
        ::close(slave);
        ::close(master);
        QVERIFY2(ended, qPrintable(QStringLiteral("still running after %1 ms").arg(elapsed)));
        QVERIFY2(elapsed >= TimeoutSeconds * 1000, qPrintable(QString::number(elapsed)));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 9);
        QVERIFY(target->waitForHost(false, 2000));
    }

    // The bound passes during the full wait at the end of the file, which
    // nothing cancels and which outlasts the second given after the bound: the run
    // is ended outright, and its record is still kept, in the log and on
    // standard output. (On a machine so slow that the bound passes while
    // lines are still sent, the run stops by itself, with the same record.)
    void recordKeptWhenEndedOutright()
    {
        SimOptions options;
        options.faults.answerDelayMs = 40; // 24 lines: about a second
        auto target = startSimulator(options);
        QTemporaryDir dir;
        const QString log = dir.filePath(QStringLiteral("runs.jsonl"));
        const CliResult result =
            runCliProgram(cliProgram(),
                          {"--port", target->devicePath(), "--flash", m_flashFile, "--log", log, "--json",
                           "--timeout", "2", "--full-end-wait"},
                          2000 + MarginMs);
        QVERIFY2(result.finished && result.normal(), qPrintable(describe(result)));
        QVERIFY2(result.exitCode == 9, qPrintable(describe(result)));
        const QList<QJsonObject> records = logRecords(log);
        QCOMPARE(records.size(), 1);
        QCOMPARE(records.at(0).value("outcome").toString(), QStringLiteral("timed_out"));
        QCOMPARE(records.at(0).value("exit_status").toInt(), 9);
        QCOMPARE(records.at(0).value("port").toString(), target->devicePath());
        const QStringList printed = result.out.split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(printed.size(), 1);
        QCOMPARE(QJsonDocument::fromJson(printed.at(0).toUtf8()).object().value("outcome").toString(),
                 QStringLiteral("timed_out"));
    }

    // A board that cannot end by itself (its process stopped): the station
    // ends it, records it as timed out, and keeps its own bound.
    void stationEndsAStuckBoard()
    {
        auto first = startSimulator();
        auto second = startSimulator();
        QStringList arguments = EndlessHandshake;
        arguments << "--flash" << m_flashFile << "--json" << "--on-error" << "stop" << "--timeout"
                  << QString::number(TimeoutSeconds) << "--port" << first->devicePath() << "--port" << second->devicePath();
        QProcess process;
        process.setStandardInputFile(QProcess::nullDevice());
        QElapsedTimer clock;
        clock.start();
        process.start(cliProgram(), arguments);
        QVERIFY(process.waitForStarted());
        QVERIFY(first->waitForHost(true, 10000) && second->waitForHost(true, 10000));
        QList<qint64> children;
        while (children.size() < 2 && clock.elapsed() < 10000) {
            QTest::qWait(20);
            children = childrenOf(process.processId());
        }
        if (children.size() != 2)
            QSKIP("the processes' children cannot be listed here");
        // Stop the first, and find its port among the devices it holds open.
        QString stoppedPort;
        const QDir descriptors(QStringLiteral("/proc/%1/fd").arg(children.at(0)));
        for (const QFileInfo &descriptor : descriptors.entryInfoList(QDir::System | QDir::NoDotAndDotDot)) {
            const QString target = descriptor.symLinkTarget();
            if (target == first->devicePath() || target == second->devicePath())
                stoppedPort = target;
        }
        QVERIFY(stoppedPort == first->devicePath() || stoppedPort == second->devicePath());
        QVERIFY(::kill(pid_t(children.at(0)), SIGSTOP) == 0);
        const bool ended = process.waitForFinished(BoundMs);
        if (!ended) {
            ::kill(pid_t(children.at(0)), SIGKILL);
            process.kill();
            process.waitForFinished();
        }
        const QByteArray err = process.readAllStandardError();
        QVERIFY2(ended, err.constData());
        QCOMPARE(process.exitCode(), 9);
        QVERIFY2(err.contains("tarnwick-cli: --timeout 3 s has passed; ending the boards still running\n"),
                 err.constData());
        const QJsonArray records = QJsonDocument::fromJson(process.readAllStandardOutput()).object().value("boards").toArray();
        QCOMPARE(records.size(), 2);
        for (const QJsonValue &value : records) {
            const QJsonObject record = value.toObject();
            QCOMPARE(record.value("exit_status").toInt(), 9);
            QCOMPARE(record.value("outcome").toString(), QStringLiteral("timed_out"));
            if (record.value("port").toString() == stoppedPort) {
                QVERIFY2(record.value("message").toString().startsWith(
                             "the download process of this board was ended after --timeout: "),
                         qPrintable(record.value("message").toString()));
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestCliBounds)
#include "test_cli_bounds.moc"
