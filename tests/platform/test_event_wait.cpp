// Letting a host's events run from inside a wait: a sleep ends at the first
// event or at its bound, and a bound asked is the bound kept, also after an
// earlier, longer sleep that an event cut short. Each pass says whether it
// served an event.

#include "platform/event_wait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

class TestEventWait : public QObject
{
    Q_OBJECT

private slots:
    void sleepEndsAtTheFirstEvent()
    {
        EventWait wait;
        bool ran = false;
        QTimer::singleShot(10, [&] { ran = true; });
        QElapsedTimer elapsed;
        elapsed.start();
        while (!ran && elapsed.elapsed() < 2000)
            wait.letEventsRun(5000);
        QVERIFY(ran);
        QVERIFY2(elapsed.elapsed() < 1000, qPrintable(QString::number(elapsed.elapsed())));
    }

    void boundKeptWithoutEvents()
    {
        EventWait wait;
        QElapsedTimer elapsed;
        elapsed.start();
        for (int i = 0; i < 5; ++i)
            wait.letEventsRun(30);
        QVERIFY2(elapsed.elapsed() >= 140 && elapsed.elapsed() < 1000, qPrintable(QString::number(elapsed.elapsed())));
    }

    // A guard left by an earlier sleep falls due in the middle of a later
    // one: the later sleep goes on to its own bound and reports nothing.
    void aLeftGuardDoesNotCutASleepShort()
    {
        EventWait wait;
        QTimer::singleShot(10, [] {});
        QVERIFY(wait.letEventsRun(60)); // ended early by the single shot
        QElapsedTimer elapsed;
        elapsed.start();
        QVERIFY(!wait.letEventsRun(55));
        QVERIFY2(elapsed.elapsed() >= 54, qPrintable(QString::number(elapsed.elapsed())));
    }

    // (That it returns without sleeping, and that a short bound after a
    // long one is kept: perf_event_wait.)
    void zeroRunsWhatIsPendingAndReturns()
    {
        EventWait wait;
        bool ran = false;
        QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { ran = true; }, Qt::QueuedConnection);
        wait.letEventsRun(0);
        QVERIFY(ran);
    }

    void saysWhetherAnEventWasServed_data()
    {
        QTest::addColumn<int>("bound");
        QTest::addColumn<QString>("event"); // "", "queued" (pending now), "timer" (due in 5 ms)
        QTest::addColumn<bool>("served");
        QTest::newRow("no wait, nothing pending") << 0 << QString() << false;
        QTest::newRow("no wait, a queued call") << 0 << QStringLiteral("queued") << true;
        QTest::newRow("sleep, nothing comes: the bound alone") << 20 << QString() << false;
        QTest::newRow("sleep, a queued call") << 20 << QStringLiteral("queued") << true;
        QTest::newRow("sleep ended by a timer") << 2000 << QStringLiteral("timer") << true;
    }

    void saysWhetherAnEventWasServed()
    {
        QFETCH(int, bound);
        QFETCH(QString, event);
        QFETCH(bool, served);
        EventWait wait;
        wait.letEventsRun(0); // whatever an earlier test left
        bool ran = false;
        if (event == QStringLiteral("queued"))
            QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { ran = true; }, Qt::QueuedConnection);
        else if (event == QStringLiteral("timer"))
            QTimer::singleShot(5, [&] { ran = true; });
        QCOMPARE(wait.letEventsRun(bound), served);
        QCOMPARE(ran, served);
        // The bound's own end is not an event of the host's, also when it
        // falls in a later pass.
        if (bound > 0 && !served)
            QCOMPARE(wait.letEventsRun(0), false);
    }
};

QTEST_GUILESS_MAIN(TestEventWait)
#include "test_event_wait.moc"
