// The run's one wait: its deadlines are kept on the run's own clocks whatever
// the host does, Cancel ends it only where asked, and held waits sleep on the
// port without the host.

#include "download/run_wait.h"
#include "download/serial_target_line.h"
#include "platform/serial_port.h"
#include "support/bare_host.h"
#include "support/pty_pair.h"
#include "support/scaled_clock.h"

#include <QElapsedTimer>
#include <QTest>
#include <thread>

namespace {

// Real date and time; a steady millisecond clock that moves only when told.
class HeldMillisecondClock : public SystemClock
{
public:
    qint64 steadyMilliseconds() override { return milliseconds; }
    qint64 milliseconds = 1000;
};

// Both clocks of the run moved only when told.
class HeldClock : public Clock
{
public:
    qint64 nowSeconds() override { return seconds; }
    qint64 steadyMilliseconds() override { return milliseconds; }
    qint64 seconds = 1000000;
    qint64 milliseconds = 1000;
};

} // namespace

class TestRunWait : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<PtyPair> pty;
    std::unique_ptr<SerialPort> port;
    std::unique_ptr<SerialTargetLine> line;

private slots:
    void init()
    {
        pty = std::make_unique<PtyPair>();
        QVERIFY2(pty->isOpen(), qPrintable(pty->errorString()));
        port = std::make_unique<SerialPort>();
        port->setDevice({pty->slavePath(), QStringLiteral("Com 1")});
        port->open();
        line = std::make_unique<SerialTargetLine>(*port);
    }

    void cleanup()
    {
        line.reset();
        port.reset();
        pty.reset();
    }

    void ticksAreKeptWhateverTheHost_data()
    {
        QTest::addColumn<bool>("hostSleeps");
        QTest::newRow("host sleeps its bound") << true;
        QTest::newRow("host returns at once") << false;
    }

    // Five ticks of 60 ms end the wait on the run's clock: a host that never
    // delivers a timer event cannot make it last for ever, and no sleep is
    // asked for beyond the pass bound or the time left. (How closely the
    // 300 ms are kept: perf_run_wait.)
    void ticksAreKeptWhateverTheHost()
    {
        QFETCH(bool, hostSleeps);
        BareHost host;
        host.sleeps = hostSleeps;
        SystemClock clock;
        RunWait wait(host, *line, clock);
        QElapsedTimer elapsed;
        elapsed.start();
        QCOMPARE(wait.until([] { return false; }, Deadline::ticks(5), WhileWaiting::RunEvents, OnCancel::EndWait),
                 WaitEnd::Deadline);
        QVERIFY2(elapsed.elapsed() >= 295 && elapsed.elapsed() < 5000, qPrintable(QString::number(elapsed.elapsed())));
        QVERIFY(!host.bounds.isEmpty());
        for (int bound : host.bounds)
            QVERIFY2(bound > 0 && bound <= RunWait::PassBoundMs, qPrintable(QString::number(bound)));
        // A host that returns at once is asked at most once a millisecond:
        // in between, the wait sleeps on the port instead of spinning.
        QVERIFY2(host.bounds.size() <= elapsed.elapsed() + 2,
                 qPrintable(QStringLiteral("%1 calls in %2 ms").arg(host.bounds.size()).arg(elapsed.elapsed())));
    }

    // Three whole seconds of the date-and-time clock: 2 to 3 s, here on a
    // clock ten times as fast. (How closely: perf_run_wait.)
    void clockSecondsDeadline()
    {
        BareHost host;
        ScaledClock clock(10);
        RunWait wait(host, *line, clock);
        QElapsedTimer elapsed;
        elapsed.start();
        QCOMPARE(wait.until([] { return false; }, Deadline::clockSeconds(3), WhileWaiting::RunEvents,
                            OnCancel::EndWait),
                 WaitEnd::Deadline);
        QVERIFY2(elapsed.elapsed() >= 190 && elapsed.elapsed() < 5000, qPrintable(QString::number(elapsed.elapsed())));
    }

    // A pass of the host's events that outlasts the whole wait (a modal box
    // opened from the menu, left open) while the answer arrives: the answer
    // that is in counts; the wait does not end on its deadline unlooked.
    void answerThatCameDuringALongPassCounts_data()
    {
        QTest::addColumn<bool>("onTicks"); // five 60 ms ticks, or 3 clock seconds
        QTest::addColumn<bool>("answerArrives");
        QTest::addColumn<WaitEnd>("end");
        QTest::newRow("clock seconds, answer in") << false << true << WaitEnd::Condition;
        QTest::newRow("ticks, answer in") << true << true << WaitEnd::Condition;
        QTest::newRow("clock seconds, no answer") << false << false << WaitEnd::Deadline;
        QTest::newRow("ticks, no answer") << true << false << WaitEnd::Deadline;
    }

    void answerThatCameDuringALongPassCounts()
    {
        QFETCH(bool, onTicks);
        QFETCH(bool, answerArrives);
        QFETCH(WaitEnd, end);
        BareHost host;
        host.sleeps = false;
        HeldClock clock;
        host.onCall = [&] {
            if (answerArrives && host.bounds.size() == 1) {
                QVERIFY(pty->write("~"));
                QVERIFY(port->waitForInput(5000));
            }
            clock.seconds += 10; // the box stayed open well past the deadline
            clock.milliseconds += 10000;
        };
        RunWait wait(host, *line, clock);
        int tests = 0;
        const auto answered = [&] { return ++tests > 1 && port->bytesWaiting() > 0; };
        const Deadline deadline = onTicks ? Deadline::ticks(5) : Deadline::clockSeconds(3);
        QCOMPARE(wait.until(answered, deadline, WhileWaiting::RunEvents, OnCancel::EndWait), end);
        QCOMPARE(host.bounds.size(), 1);
        if (answerArrives)
            QCOMPARE(port->read(), QByteArray("~"));
    }

    // A deadline that starts later (the line still on the wire) counts from
    // there, on either clock: each pass of the host here takes 100 ms.
    void deadlineStartsAfterTheWireTime_data()
    {
        QTest::addColumn<bool>("onTicks");
        QTest::addColumn<int>("startAfterMs");
        QTest::addColumn<int>("passes");
        QTest::newRow("clock seconds at once") << false << 0 << 30;
        QTest::newRow("clock seconds after 2 s on the wire") << false << 2000 << 50;
        QTest::newRow("ticks at once") << true << 0 << 3;
        QTest::newRow("ticks after 2 s on the wire") << true << 2000 << 23;
        QTest::newRow("ticks after 1 ms on the wire") << true << 1 << 4;
    }

    void deadlineStartsAfterTheWireTime()
    {
        QFETCH(bool, onTicks);
        QFETCH(int, startAfterMs);
        QFETCH(int, passes);
        BareHost host;
        host.sleeps = false;
        HeldClock clock;
        host.onCall = [&] {
            clock.milliseconds += 100;
            clock.seconds = 1000000 + (clock.milliseconds - 1000) / 1000;
        };
        RunWait wait(host, *line, clock);
        const Deadline deadline = (onTicks ? Deadline::ticks(5) : Deadline::clockSeconds(3)).startingAfter(startAfterMs);
        QCOMPARE(wait.until([] { return false; }, deadline, WhileWaiting::RunEvents, OnCancel::EndWait),
                 WaitEnd::Deadline);
        QCOMPARE(host.bounds.size(), passes);
    }

    void conditionAndCancel_data()
    {
        QTest::addColumn<int>("conditionAtTest"); // the test at which the condition holds; 0: never
        QTest::addColumn<int>("cancelAtCall");    // the host call that presses Cancel; 0: never
        QTest::addColumn<bool>("cancelHonoured");
        QTest::addColumn<WaitEnd>("end");
        QTest::addColumn<int>("hostCalls");

        QTest::newRow("condition at the first test: no sleep") << 1 << 0 << true << WaitEnd::Condition << 0;
        QTest::newRow("condition at the third test") << 3 << 0 << true << WaitEnd::Condition << 2;
        QTest::newRow("Cancel ends the wait") << 0 << 2 << true << WaitEnd::Cancelled << 2;
        QTest::newRow("the condition comes before Cancel") << 3 << 2 << true << WaitEnd::Condition << 2;
        QTest::newRow("Cancel ignored") << 6 << 1 << false << WaitEnd::Condition << 5;
    }

    void conditionAndCancel()
    {
        QFETCH(int, conditionAtTest);
        QFETCH(int, cancelAtCall);
        QFETCH(bool, cancelHonoured);
        QFETCH(WaitEnd, end);
        QFETCH(int, hostCalls);

        BareHost host;
        host.onCall = [&] {
            if (host.bounds.size() == cancelAtCall)
                host.cancel = true;
        };
        SystemClock clock;
        RunWait wait(host, *line, clock);
        int tests = 0;
        const auto condition = [&] { return ++tests == conditionAtTest; };
        QCOMPARE(wait.until(condition, Deadline::never(), WhileWaiting::RunEvents,
                            cancelHonoured ? OnCancel::EndWait : OnCancel::Ignore),
                 end);
        QCOMPARE(host.bounds.size(), hostCalls);
    }

    void portAloneInTheMillisecondOfEvents_data()
    {
        QTest::addColumn<int>("clockMovesMs");
        QTest::addColumn<QList<int>>("bounds");
        QTest::newRow("same millisecond: the port alone") << 0 << QList<int>{0};
        QTest::newRow("a millisecond later: the host again") << 1 << QList<int>{0, RunWait::PassBoundMs};
    }

    // Events let run between lines leave the next wait to the port for the
    // rest of that millisecond: an answer that comes then is taken without a
    // pass of the host's event loop. Once the clock has moved on, the host's
    // events run again, with the pass bound.
    void portAloneInTheMillisecondOfEvents()
    {
        QFETCH(int, clockMovesMs);
        QFETCH(QList<int>, bounds);
        BareHost host;
        HeldMillisecondClock clock;
        RunWait wait(host, *line, clock);
        wait.letEventsRun();
        wait.letEventsRun(); // at most once a millisecond
        QCOMPARE(host.bounds, QList<int>{0});
        clock.milliseconds += clockMovesMs;

        std::thread sender([this] {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            pty->write("~");
        });
        QElapsedTimer elapsed;
        elapsed.start();
        QCOMPARE(wait.until([this] { return port->bytesWaiting() > 0; }, Deadline::clockSeconds(3),
                            WhileWaiting::RunEvents, OnCancel::EndWait),
                 WaitEnd::Condition);
        sender.join();
        QVERIFY2(elapsed.elapsed() < 1000, qPrintable(QString::number(elapsed.elapsed())));
        QCOMPARE(host.bounds, bounds);
        QCOMPARE(port->read(), QByteArray("~"));
    }

    void eventsThatKeepComingRunAgainAtOnce_data()
    {
        QTest::addColumn<bool>("served");     // by the pass between lines
        QTest::addColumn<int>("quietMs");     // from that pass to the wait
        QTest::addColumn<bool>("hostInWait"); // the wait's sleeps are the host's
        const int K = RunWait::KeepComingMs;
        QTest::newRow("nothing served: the port alone") << false << 0 << false;
        QTest::newRow("served just now: the host's turn again at once") << true << 0 << true;
        QTest::newRow("served a little earlier: still the host's turn") << true << K - 1 << true;
        QTest::newRow("quiet for a few milliseconds: the port alone") << true << K << false;
    }

    // For a few milliseconds after a pass that served an event the host's
    // turn comes at every sleep of a wait, also in the millisecond of its
    // last pass; once that time has passed quietly, such a sleep is on the
    // port alone again. The answer comes after 30 ms either way.
    void eventsThatKeepComingRunAgainAtOnce()
    {
        QFETCH(bool, served);
        QFETCH(int, quietMs);
        QFETCH(bool, hostInWait);
        BareHost host;
        host.served = {served};
        HeldMillisecondClock clock;
        RunWait wait(host, *line, clock);
        wait.letEventsRun();
        if (quietMs > 0) {
            clock.milliseconds += quietMs;
            wait.letEventsRun(); // a new millisecond: a pass that finds nothing
        }
        const qsizetype betweenLines = host.bounds.size();
        std::thread sender([this] {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            pty->write("~");
        });
        QCOMPARE(wait.until([this] { return port->bytesWaiting() > 0; }, Deadline::clockSeconds(3),
                            WhileWaiting::RunEvents, OnCancel::EndWait),
                 WaitEnd::Condition);
        sender.join();
        const QList<int> inWait = host.bounds.mid(betweenLines);
        QCOMPARE(!inWait.isEmpty(), hostInWait);
        for (int bound : inWait)
            QCOMPARE(bound, RunWait::PassBoundMs);
        QCOMPARE(port->read(), QByteArray("~"));
    }

    // The pass that brought the answer is taken to have served that alone:
    // the next wait, in the same millisecond, sleeps on the port.
    void thePassOfTheAnswerServedThatAlone()
    {
        BareHost host;
        host.sleeps = false;
        HeldMillisecondClock clock;
        RunWait wait(host, *line, clock);
        wait.letEventsRun();
        clock.milliseconds += 1;
        host.served = {true};
        bool answered = false;
        host.onCall = [&] { answered = true; };
        QCOMPARE(wait.until([&] { return answered; }, Deadline::clockSeconds(3), WhileWaiting::RunEvents,
                            OnCancel::EndWait),
                 WaitEnd::Condition);
        QCOMPARE(host.bounds, (QList<int>{0, RunWait::PassBoundMs}));
        std::thread sender([this] {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            pty->write("~");
        });
        QCOMPARE(wait.until([this] { return port->bytesWaiting() > 0; }, Deadline::clockSeconds(3),
                            WhileWaiting::RunEvents, OnCancel::EndWait),
                 WaitEnd::Condition);
        sender.join();
        QCOMPARE(host.bounds.size(), 2);
    }

    // With the host's events held the wait sleeps on the port alone: data
    // ends it at once, and the host is never asked.
    void heldEventsSleepOnThePort()
    {
        BareHost host;
        host.cancel = true; // a Cancel that cannot act while events are held
        SystemClock clock;
        RunWait wait(host, *line, clock);
        QElapsedTimer elapsed;
        elapsed.start();
        std::thread sender([this] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            pty->write("#");
        });
        QCOMPARE(wait.until([this] { return port->bytesWaiting() > 0; }, Deadline::clockSeconds(3),
                            WhileWaiting::HoldEvents, OnCancel::Ignore),
                 WaitEnd::Condition);
        sender.join();
        QVERIFY2(elapsed.elapsed() < 1000, qPrintable(QString::number(elapsed.elapsed())));
        QVERIFY(host.bounds.isEmpty());
        QCOMPARE(port->read(), QByteArray("#"));
    }
};

QTEST_GUILESS_MAIN(TestRunWait)
#include "test_run_wait.moc"
