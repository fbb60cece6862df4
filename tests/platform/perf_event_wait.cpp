// How closely a wait that lets a host's events run keeps a short bound: a
// few milliseconds asked, a few milliseconds slept, also after an earlier,
// longer sleep that an event cut short; nothing pending and no bound, no
// sleep at all. Bounds of tens of milliseconds are timing checks: run apart
// from the functional tests (ctest label perf).

#include "platform/event_wait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

class PerfEventWait : public QObject
{
    Q_OBJECT

private slots:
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

    void zeroReturnsWithoutSleeping()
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

QTEST_GUILESS_MAIN(PerfEventWait)
#include "perf_event_wait.moc"
