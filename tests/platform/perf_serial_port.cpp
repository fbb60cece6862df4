// What the port costs the CPU while nothing happens: a wait for input and a
// port whose device has vanished must sleep, not spin. CPU time, measured
// over a few hundred milliseconds, is a timing check: run apart from the
// functional tests (ctest label perf), for a loaded machine or a sanitizer
// build may miss it without anything being wrong.

#include "platform/serial_port.h"
#include "support/failure_capture.h"
#include "support/pty_pair.h"

#include <QTest>

#include <ctime>
#include <memory>

namespace {

// CPU time of the whole process, in milliseconds: a port that spins shows
// here even when every call returns in time.
qint64 cpuMs()
{
    timespec ts;
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

constexpr int WatchedMs = 300;
constexpr qint64 AllowedCpuMs = 100;

} // namespace

class PerfSerialPort : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<PtyPair> pty;

    SerialDevice device() const
    {
        return {pty->slavePath(), QStringLiteral("Com 1")};
    }

private slots:
    void init()
    {
        pty = std::make_unique<PtyPair>();
        QVERIFY2(pty->isOpen(), qPrintable(pty->errorString()));
    }

    void cleanup() { pty.reset(); }

    // A wait with nothing to read sleeps to its timeout.
    void waitingForInputSleeps()
    {
        SerialPort port;
        port.setDevice(device());
        const QString reason = failureOf([&] { port.open(); });
        QVERIFY2(reason.isEmpty(), qPrintable(reason));
        const qint64 cpuBefore = cpuMs();
        QVERIFY(!port.waitForInput(WatchedMs));
        const qint64 cpu = cpuMs() - cpuBefore;
        QVERIFY2(cpu < AllowedCpuMs, qPrintable(QStringLiteral("%1 ms CPU in %2 ms").arg(cpu).arg(WatchedMs)));
    }

    // Once its device has vanished, the port no longer watches it: the
    // event loop sleeps.
    void vanishedDeviceCostsNothing()
    {
        SerialPort port;
        port.setDevice(device());
        const QString reason = failureOf([&] { port.open(); });
        QVERIFY2(reason.isEmpty(), qPrintable(reason));
        pty->closeMaster();
        QVERIFY(!failureOf([&] { port.bytesWaiting(); }).isEmpty());
        const qint64 cpuBefore = cpuMs();
        QTest::qWait(WatchedMs);
        const qint64 cpu = cpuMs() - cpuBefore;
        QVERIFY2(cpu < AllowedCpuMs, qPrintable(QStringLiteral("%1 ms CPU in %2 ms").arg(cpu).arg(WatchedMs)));
    }
};

QTEST_GUILESS_MAIN(PerfSerialPort)
#include "perf_serial_port.moc"
