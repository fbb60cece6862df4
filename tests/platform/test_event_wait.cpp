// Letting a host's events run from inside a wait: a sleep ends at the first
// event or at its bound, and a bound asked is the bound kept, also after an
// earlier, longer sleep that an event cut short.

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

    void shortBoundAfterALongOne()
    {
        EventWait wait;
        QTimer::singleShot(10, [] {});
        wait.letEventsRun(200); // ended early by the single shot
        QElapsedTimer elapsed;
        elapsed.start();
        wait.letEventsRun(5);
        QVERIFY2(elapsed.elapsed() < 60, qPrintable(QString::number(elapsed.elapsed())));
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

    void zeroRunsWhatIsPendingAndReturns()
    {
        EventWait wait;
        bool ran = false;
        QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { ran = true; }, Qt::QueuedConnection);
        QElapsedTimer elapsed;
        elapsed.start();
        wait.letEventsRun(0);
        QVERIFY(ran);
        wait.letEventsRun(0); // nothing pending: no sleep
        QVERIFY2(elapsed.elapsed() < 50, qPrintable(QString::number(elapsed.elapsed())));
    }
};

QTEST_GUILESS_MAIN(TestEventWait)
#include "test_event_wait.moc"
