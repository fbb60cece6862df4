// What a download costs the CPU while it waits: a timing check (a share of a
// core, measured over a second), run apart from the functional tests (ctest
// label perf), for a loaded machine or a sanitizer build may miss it without
// anything being wrong.

#include "download_rig.h"

#include <QElapsedTimer>
#include <QTest>

#include <sys/resource.h>

namespace {

// CPU time of the calling thread: the engine's, not the simulator's.
double threadCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

} // namespace

class PerfDownloadRun : public QObject
{
    Q_OBJECT

private slots:
    // A download that waits (here for a reset that does not come) sleeps
    // between its checks instead of polling: a busy poll would use the whole
    // second.
    void waitingCostsAlmostNoCpu()
    {
        DownloadRig rig;
        rig.chooseFlash(sampleHex(16).text());
        QElapsedTimer wall;
        double cpuAtStart = -1;
        rig.host.onEvents = [&] {
            if (cpuAtStart < 0) {
                cpuAtStart = threadCpuSeconds();
                wall.start();
            } else if (wall.elapsed() >= 1000) {
                rig.host.variables().CancelRequested = -1;
            }
        };
        QCOMPARE(rig.run(DownloadMode::Wait), DownloadOutcome::Stopped);
        const double cpu = threadCpuSeconds() - cpuAtStart;
        const double share = cpu / (double(wall.elapsed()) / 1000.0);
        QVERIFY2(share < 0.15,
                 qPrintable(QStringLiteral("%1 % of a core while waiting").arg(share * 100, 0, 'f', 1)));
    }
};

QTEST_GUILESS_MAIN(PerfDownloadRun)
#include "perf_download_run.moc"
