// The run's one wait: its deadlines are kept on the run's own clocks whatever
// the host does, Cancel ends it only where asked, and held waits sleep on the
// port without the host.

#include "download/download_host.h"
#include "download/run_wait.h"
#include "platform/comm_port.h"
#include "support/pty_pair.h"
#include "support/scaled_clock.h"
#include "support/scripted_prompt.h"

#include <QElapsedTimer>
#include <QTest>
#include <thread>

namespace {

// A host with no timers and no event loop of its own: it either returns at
// once or sleeps the bound it is given, and records the bounds. Its passes
// say they served an event as scripted, then that they found nothing.
class BareHost : public DownloadHost
{
public:
    bool sleeps = true;
    bool cancel = false;
    QList<int> bounds;
    QList<bool> served;
    std::function<void()> onCall;

    bool cancelRequested() override { return cancel; }
    bool letEventsRun(int maxMs) override
    {
        bounds << maxMs;
        if (onCall)
            onCall();
        if (sleeps)
            std::this_thread::sleep_for(std::chrono::milliseconds(maxMs));
        return !served.isEmpty() && served.takeFirst();
    }
    QString caption() override { return QStringLiteral("Tarnwick"); }
    Prompt &prompt() override { return m_prompt; }

private:
    ScriptedPrompt m_prompt;
};

// Real date and time; a steady millisecond clock that moves only when told.
class HeldMillisecondClock : public SystemClock
{
public:
    qint64 steadyMilliseconds() override { return milliseconds; }
    qint64 milliseconds = 1000;
};

} // namespace

class TestRunWait : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<PtyPair> pty;
    std::unique_ptr<CommPort> port;

private slots:
    void init()
    {
        pty = std::make_unique<PtyPair>();
        QVERIFY2(pty->isOpen(), qPrintable(pty->errorString()));
        port = std::make_unique<CommPort>([this](int) { return pty->slavePath(); });
        port->setPortOpen(true);
    }

    void cleanup()
    {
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
        RunWait wait(host, *port, clock);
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
        RunWait wait(host, *port, clock);
        QElapsedTimer elapsed;
        elapsed.start();
        QCOMPARE(wait.until([] { return false; }, Deadline::clockSeconds(3), WhileWaiting::RunEvents,
                            OnCancel::EndWait),
                 WaitEnd::Deadline);
        QVERIFY2(elapsed.elapsed() >= 190 && elapsed.elapsed() < 5000, qPrintable(QString::number(elapsed.elapsed())));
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
        RunWait wait(host, *port, clock);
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
        RunWait wait(host, *port, clock);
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
        QCOMPARE(wait.until([this] { return port->inBufferCount() > 0; }, Deadline::clockSeconds(3),
                            WhileWaiting::RunEvents, OnCancel::EndWait),
                 WaitEnd::Condition);
        sender.join();
        QVERIFY2(elapsed.elapsed() < 1000, qPrintable(QString::number(elapsed.elapsed())));
        QCOMPARE(host.bounds, bounds);
        QCOMPARE(port->input(), QByteArray("~"));
    }

    void eventsThatKeepComingRunAgainAtOnce_data()
    {
        QTest::addColumn<QList<bool>>("served");  // what the host's passes report, in turn
        QTest::addColumn<QList<int>>("bounds");   // the passes asked for
        const int P = RunWait::PassBoundMs;
        QTest::newRow("nothing between lines: the port alone") << QList<bool>{false} << QList<int>{0};
        QTest::newRow("an event between lines: the host again, then the port alone")
            << QList<bool>{true, false} << QList<int>{0, P};
        QTest::newRow("events keep coming: the host each time until a pass finds nothing")
            << QList<bool>{true, true, true, false} << QList<int>{0, P, P, P};
    }

    // In the millisecond of a pass that served an event the host's turn comes
    // again at once, with the pass bound; after a pass that found nothing the
    // wait sleeps on the port alone, and the answer ends it. The clock never
    // moves: only the host's reports give it its turns.
    void eventsThatKeepComingRunAgainAtOnce()
    {
        QFETCH(QList<bool>, served);
        QFETCH(QList<int>, bounds);
        BareHost host;
        host.sleeps = false;
        host.served = served;
        // The answer comes during the last scripted pass.
        host.onCall = [&] {
            if (host.served.size() == 1)
                pty->write("~");
        };
        HeldMillisecondClock clock;
        RunWait wait(host, *port, clock);
        wait.letEventsRun();
        QCOMPARE(wait.until([this] { return port->inBufferCount() > 0; }, Deadline::clockSeconds(3),
                            WhileWaiting::RunEvents, OnCancel::EndWait),
                 WaitEnd::Condition);
        QCOMPARE(host.bounds, bounds);
        QCOMPARE(port->input(), QByteArray("~"));
        // A pass that found nothing ends the turns: the next wait, in the same
        // millisecond, starts on the port alone.
        wait.letEventsRun();
        QCOMPARE(host.bounds, bounds);
    }

    // The pass that brought the answer is taken to have served that alone:
    // the next line's events wait for the next millisecond.
    void thePassOfTheAnswerEndsTheTurns()
    {
        BareHost host;
        host.sleeps = false;
        host.served = {true, true};
        HeldMillisecondClock clock;
        RunWait wait(host, *port, clock);
        wait.letEventsRun();
        bool answered = false;
        host.onCall = [&] { answered = true; };
        QCOMPARE(wait.until([&] { return answered; }, Deadline::clockSeconds(3), WhileWaiting::RunEvents,
                            OnCancel::EndWait),
                 WaitEnd::Condition);
        QCOMPARE(host.bounds, (QList<int>{0, RunWait::PassBoundMs}));
        host.onCall = nullptr;
        wait.letEventsRun();
        QCOMPARE(host.bounds.size(), 2);
        clock.milliseconds += 1;
        wait.letEventsRun();
        QCOMPARE(host.bounds.size(), 3);
    }

    // With the host's events held the wait sleeps on the port alone: data
    // ends it at once, and the host is never asked.
    void heldEventsSleepOnThePort()
    {
        BareHost host;
        host.cancel = true; // a Cancel that cannot act while events are held
        SystemClock clock;
        RunWait wait(host, *port, clock);
        QElapsedTimer elapsed;
        elapsed.start();
        std::thread sender([this] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            pty->write("#");
        });
        QCOMPARE(wait.until([this] { return port->inBufferCount() > 0; }, Deadline::clockSeconds(3),
                            WhileWaiting::HoldEvents, OnCancel::Ignore),
                 WaitEnd::Condition);
        sender.join();
        QVERIFY2(elapsed.elapsed() < 1000, qPrintable(QString::number(elapsed.elapsed())));
        QVERIFY(host.bounds.isEmpty());
        QCOMPARE(port->input(), QByteArray("#"));
    }
};

QTEST_GUILESS_MAIN(TestRunWait)
#include "test_run_wait.moc"
