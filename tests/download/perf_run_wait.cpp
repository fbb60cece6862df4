// How closely the run's wait keeps its deadlines on the real clock: five
// ticks of 60 ms within 600 ms, two to three seconds of a clock ten times as
// fast within half a second, whatever the host does. Timing checks: run
// apart from the functional tests (ctest label perf).

#include "download/run_wait.h"
#include "download/serial_target_line.h"
#include "platform/serial_port.h"
#include "support/bare_host.h"
#include "support/pty_pair.h"
#include "support/scaled_clock.h"

#include <QElapsedTimer>
#include <QTest>
#include <memory>

class PerfRunWait : public QObject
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

    void ticks_data()
    {
        QTest::addColumn<bool>("hostSleeps");
        QTest::newRow("host sleeps its bound") << true;
        QTest::newRow("host returns at once") << false;
    }

    void ticks()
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
        QVERIFY2(elapsed.elapsed() >= 295 && elapsed.elapsed() < 600, qPrintable(QString::number(elapsed.elapsed())));
    }

    void clockSeconds()
    {
        BareHost host;
        ScaledClock clock(10);
        RunWait wait(host, *line, clock);
        QElapsedTimer elapsed;
        elapsed.start();
        QCOMPARE(wait.until([] { return false; }, Deadline::clockSeconds(3), WhileWaiting::RunEvents,
                            OnCancel::EndWait),
                 WaitEnd::Deadline);
        QVERIFY2(elapsed.elapsed() >= 190 && elapsed.elapsed() < 500, qPrintable(QString::number(elapsed.elapsed())));
    }
};

QTEST_GUILESS_MAIN(PerfRunWait)
#include "perf_run_wait.moc"
