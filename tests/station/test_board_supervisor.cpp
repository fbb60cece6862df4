// The supervisor of boards on its own, without tarnwick-cli's rooms: each
// board's process is the built tarnwick-cli against a simulated target on a
// pseudo-terminal, or a stand-in script that shows what a board's process
// is given. Two boards flashed at once, a board killed in the middle of its
// download while the other goes on, the one value a process receives, and
// the stop of boards that do or do not stop when asked.

#include "station/board_supervisor.h"
#include "station/job_codec.h"

#include "sim/simulator_thread.h"
#include "support/cli_test_files.h"
#include "support/hex_file_builder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <map>
#include <memory>

namespace {

constexpr int BoardEndsWithinMs = 60000;

// What the supervisor told of one board.
struct Heard
{
    bool started = false;
    QList<BoardEvent> events;
    std::optional<BoardOutcome> outcome;
};

BoardSupervisor::Listener into(Heard &heard)
{
    BoardSupervisor::Listener listener;
    listener.started = [&heard] { heard.started = true; };
    listener.event = [&heard](const BoardEvent &event) { heard.events.append(event); };
    listener.ended = [&heard](const BoardOutcome &outcome) { heard.outcome = outcome; };
    return listener;
}

bool allEnded(const std::map<QString, Heard> &heard)
{
    return std::all_of(heard.cbegin(), heard.cend(), [](const auto &board) { return board.second.outcome.has_value(); });
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A board's flash of a firmware file whose records were read before: the
// bytes in the job are what the board gets.
FlashJob flashOf(const QString &device, const QString &file, const QByteArray &records)
{
    FlashJob job;
    job.settings.applicationFile = file;
    job.settings.flashCheck = 1;
    job.settings.eepromCheck = 0;
    job.port.kind = PortChoice::Kind::Device;
    job.port.device = device;
    job.onError = OnError::Stop;
    job.output.json = true;
    job.output.quiet = true;
    job.files = {{.memory = MemoryKind::Flash,
                  .path = file,
                  .content = records,
                  .sha256 = QString::fromLatin1(QCryptographicHash::hash(records, QCryptographicHash::Sha256).toHex())}};
    return job;
}

// A stand-in for tarnwick-cli: a shell script in dir that runs body.
QString standIn(const QTemporaryDir &dir, const QString &name, const QByteArray &body)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write("#!/bin/sh\n" + body) < 0)
        qFatal("cannot write %s", qPrintable(path));
    file.close();
    file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    return path;
}

} // namespace

Q_DECLARE_METATYPE(std::function<void(BoardSupervisor &, const QString &)>)

class TestBoardSupervisor : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        QVERIFY2(QFile::exists(cliProgram()), qPrintable(cliProgram()));
    }

    // Two boards at once, each flashed from its job by a process of its
    // own: both succeed, with the bytes the job holds though the file has
    // changed on the disk since it was read.
    void twoBoardsFlashed()
    {
        const QByteArray data = patternBytes(16 * 40, 1);
        const QString file = writeHexFile(m_dir, QStringLiteral("two.hex"), data);
        const QByteArray records = readAll(file);
        writeHexFile(m_dir, QStringLiteral("two.hex"), patternBytes(16 * 40, 2));
        const auto first = startSimulator();
        const auto second = startSimulator();
        BoardSupervisor supervisor(cliProgram());
        std::map<QString, Heard> heard;
        for (const auto *target : {first.get(), second.get()}) {
            const QString device = target->devicePath();
            QVERIFY(supervisor.start(device, flashOf(device, file, records), into(heard[device])));
        }
        QTRY_VERIFY_WITH_TIMEOUT(allEnded(heard), BoardEndsWithinMs);
        QVERIFY(!supervisor.anyRunning());
        for (const auto *target : {first.get(), second.get()}) {
            const Heard &board = heard.at(target->devicePath());
            QVERIFY(board.started);
            QCOMPARE(board.outcome->outcome, QStringLiteral("success"));
            QCOMPARE(board.outcome->exitStatus, 0);
            QCOMPARE(board.outcome->port, target->devicePath());
            QCOMPARE(board.outcome->device, target->devicePath());
            QCOMPARE(board.outcome->record.value("exit_status").toInt(), 0);
            const bool fileReported = std::any_of(board.events.cbegin(), board.events.cend(), [](const BoardEvent &event) {
                return event.kind == BoardEvent::Kind::File && event.figures.total == 41;
            });
            QVERIFY(fileReported);
            QCOMPARE(target->flashImage(), data);
        }
    }

    // A board whose process ends without a record in the middle of its
    // download: its outcome says how, with the rate of its job; the other
    // board is flashed whole.
    void boardEndedMidRun_data()
    {
        using End = std::function<void(BoardSupervisor &, const QString &)>;
        QTest::addColumn<End>("end");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<int>("exitStatus");
        QTest::newRow("SIGKILL from outside") << End([](BoardSupervisor &supervisor, const QString &board) {
            ::kill(pid_t(supervisor.processId(board)), SIGKILL);
        }) << "lost" << 70;
        QTest::newRow("killed by the supervisor")
            << End([](BoardSupervisor &supervisor, const QString &board) { supervisor.kill(board); }) << "lost" << 70;
        QTest::newRow("ended for the time bound") << End([](BoardSupervisor &supervisor, const QString &board) {
            supervisor.kill(board, BoardSupervisor::Ending::TimedOut);
        }) << "timed_out" << 9;
    }

    void boardEndedMidRun()
    {
        QFETCH(std::function<void(BoardSupervisor &, const QString &)>, end);
        QFETCH(QString, outcome);
        QFETCH(int, exitStatus);
        const QByteArray data = patternBytes(16 * 200, 3);
        const QString file = writeHexFile(m_dir, QStringLiteral("slow.hex"), data);
        SimOptions slow;
        slow.faults.answerDelayMs = 10;
        const auto ended = startSimulator(slow);
        const auto other = startSimulator(slow);
        BoardSupervisor supervisor(cliProgram());
        std::map<QString, Heard> heard;
        for (const auto *target : {ended.get(), other.get()}) {
            FlashJob job = flashOf(target->devicePath(), file, readAll(file));
            job.line.baudRate = 19200;
            QVERIFY(supervisor.start(target->devicePath(), job, into(heard[target->devicePath()])));
        }
        QTRY_VERIFY_WITH_TIMEOUT(ended->status().recordsReceived >= 5, BoardEndsWithinMs);
        QVERIFY(supervisor.processId(ended->devicePath()) > 0);
        end(supervisor, ended->devicePath());
        QTRY_VERIFY_WITH_TIMEOUT(allEnded(heard), BoardEndsWithinMs);

        const BoardOutcome &lost = *heard.at(ended->devicePath()).outcome;
        QCOMPARE(lost.outcome, outcome);
        QCOMPARE(lost.exitStatus, exitStatus);
        QCOMPARE(lost.port, ended->devicePath());
        QCOMPARE(lost.record.value("exit_status").toInt(), exitStatus);
        QCOMPARE(lost.record.value("baud").toInt(), 19200);
        QVERIFY2(lost.reason.contains(QLatin1String("killed by signal 9")), qPrintable(lost.reason));
        QVERIFY(ended->status().recordsReceived < 201);

        const BoardOutcome &flashed = *heard.at(other->devicePath()).outcome;
        QCOMPARE(flashed.outcome, QStringLiteral("success"));
        QCOMPARE(other->flashImage(), data);
    }

    // The board's process is given one argument and its job as one value
    // on standard input; a process that ends without a record is lost,
    // its record naming the port as the job shows it.
    void oneJobValueHanded()
    {
        const QString folder = m_dir.filePath(QStringLiteral("handed"));
        QVERIFY(QDir().mkpath(folder));
        const QString program = standIn(m_dir, QStringLiteral("records-what-it-gets"),
                                        "{ echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done; } > '"
                                            + folder.toLocal8Bit() + "/argv'\ncat > '" + folder.toLocal8Bit()
                                            + "/stdin'\n");
        FlashJob job = flashOf(QStringLiteral("/dev/ttyUSB3"), m_dir.filePath(QStringLiteral("app.hex")),
                               patternBytes(70000, 4));
        job.port.shownAs = QStringLiteral("Com 1 (/dev/ttyUSB3)");
        job.line.baudRate = 115200;
        job.timeoutSeconds = 30;
        job.serialNumber = SerialNumberPlan{};
        BoardSupervisor supervisor(program);
        Heard heard;
        QVERIFY(supervisor.start(QStringLiteral("Com 1"), job, into(heard)));
        QTRY_VERIFY_WITH_TIMEOUT(heard.outcome.has_value(), BoardEndsWithinMs);

        QCOMPARE(readAll(folder + QStringLiteral("/argv")), QByteArray("1\n--board-job\n"));
        QString problem;
        const std::optional<FlashJob> received = decodeFlashJob(readAll(folder + QStringLiteral("/stdin")), &problem);
        QVERIFY2(received, qPrintable(problem));
        // Field by field the codec's own test compares; here the value
        // received is the one sent.
        QCOMPARE(encodeFlashJob(*received), encodeFlashJob(job));
        QCOMPARE(received->files.constFirst().content, job.files.constFirst().content);

        QCOMPARE(heard.outcome->outcome, QStringLiteral("lost"));
        QCOMPARE(heard.outcome->exitStatus, 70);
        QCOMPARE(heard.outcome->port, QStringLiteral("Com 1 (/dev/ttyUSB3)"));
        QCOMPARE(heard.outcome->record.value("baud").toInt(), 115200);
    }

    // Stopping every board: each is asked once (SIGTERM); one that does
    // not stop is killed after the bound. A board's name takes one process
    // at a time.
    void stopAll_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QString>("endedBy");
        QTest::newRow("stops when asked") << QByteArray() << "killed by signal 15";
        QTest::newRow("will not stop") << QByteArray("trap '' TERM\n") << "killed by signal 9";
    }

    void stopAll()
    {
        QFETCH(QByteArray, script);
        QFETCH(QString, endedBy);
        QTemporaryDir dir;
        const QString program = standIn(dir, QStringLiteral("board"),
                                        script + "cat > /dev/null\ntouch \"" + dir.path().toLocal8Bit()
                                            + "/ready.$$\"\nexec sleep 60\n");
        BoardSupervisor supervisor(program);
        supervisor.setStopBound(std::chrono::milliseconds(300));
        std::map<QString, Heard> heard;
        for (const QString &board : {QStringLiteral("A"), QStringLiteral("B")})
            QVERIFY(supervisor.start(board, FlashJob(), into(heard[board])));
        QVERIFY(!supervisor.start(QStringLiteral("A"), FlashJob(), {}));
        QTRY_COMPARE_WITH_TIMEOUT(QDir(dir.path()).entryList({QStringLiteral("ready.*")}).size(), 2, BoardEndsWithinMs);
        supervisor.stopAll();
        QTRY_VERIFY_WITH_TIMEOUT(allEnded(heard), BoardEndsWithinMs);
        for (const auto &[board, told] : heard) {
            QCOMPARE(told.outcome->outcome, QStringLiteral("lost"));
            QCOMPARE(told.outcome->exitStatus, 70);
            QVERIFY2(told.outcome->reason.contains(endedBy), qPrintable(told.outcome->reason));
        }
        // Ended, the name takes a process again.
        Heard again;
        QVERIFY(supervisor.start(QStringLiteral("A"), FlashJob(), into(again)));
        supervisor.kill(QStringLiteral("A"));
        QTRY_VERIFY_WITH_TIMEOUT(again.outcome.has_value(), BoardEndsWithinMs);
    }

    // A program that cannot be started: the board is lost, and says why.
    void programMissing()
    {
        BoardSupervisor supervisor(m_dir.filePath(QStringLiteral("no-such-program")));
        Heard heard;
        QVERIFY(supervisor.start(QStringLiteral("/dev/ttyUSB0"), FlashJob(), into(heard)));
        QTRY_VERIFY_WITH_TIMEOUT(heard.outcome.has_value(), BoardEndsWithinMs);
        QVERIFY(!heard.started);
        QCOMPARE(heard.outcome->outcome, QStringLiteral("lost"));
        QCOMPARE(heard.outcome->exitStatus, 70);
        QCOMPARE(heard.outcome->port, QStringLiteral("/dev/ttyUSB0"));
        QVERIFY2(heard.outcome->reason.contains(QLatin1String("not started")), qPrintable(heard.outcome->reason));
    }

    // The supervisor going while a board runs: the board's process goes
    // with it, and nobody is told of an outcome.
    void boardsGoWithTheSupervisor()
    {
        QTemporaryDir dir;
        const QString ready = dir.filePath(QStringLiteral("ready"));
        const QString program = standIn(dir, QStringLiteral("board"),
                                        "cat > /dev/null\ntouch '" + ready.toLocal8Bit() + "'\nexec sleep 60\n");
        auto supervisor = std::make_unique<BoardSupervisor>(program);
        Heard heard;
        QVERIFY(supervisor->start(QStringLiteral("A"), FlashJob(), into(heard)));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(ready), BoardEndsWithinMs);
        const pid_t pid = pid_t(supervisor->processId(QStringLiteral("A")));
        QVERIFY(pid > 0);
        supervisor.reset();
        QCOMPARE(::kill(pid, 0), -1);
        QCOMPARE(errno, ESRCH);
        QVERIFY(!heard.outcome);
    }
};

QTEST_GUILESS_MAIN(TestBoardSupervisor)
#include "test_board_supervisor.moc"
