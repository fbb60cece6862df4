/*
 * Measures in this process how fast the engine's download and the bare write, poll and read loop
 * run against a simulator on its own thread, then prints both side by side. Each measurement
 * starts a SimulatorThread on the target's core and runs its exchange on the calling thread, which
 * is left pinned to the host's core. Wall time comes from one process-wide monotonic timer and CPU
 * time from the calling thread's own clock. The engine is timed between the host callbacks for the
 * start and end of the file, and the bare loop around its record sending. reportThroughput turns
 * both into seconds per 1,000 lines.
 */
#include "throughput_runs.h"

#include "bare_loop.h"
#include "cpu_pinning.h"
#include "download/download_run.h"
#include "download/serial_target_line.h"
#include "platform/clock.h"
#include "platform/serial_port.h"
#include "sim/simulator_thread.h"
#include "support/headless_host.h"
#include "support/scripted_prompt.h"

#include <QElapsedTimer>
#include <QTextStream>

#include <ctime>
#include <termios.h>
#include <unistd.h>

namespace {

// Only the calling thread's CPU time, so the simulator thread's work is not counted in the host's
// figure.
double threadCpuSeconds()
{
    timespec cpu{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
    return double(cpu.tv_sec) + double(cpu.tv_nsec) / 1e9;
}

double nowSeconds()
{
    // Started on the first call, so readings are useful only as differences. Every caller shares
    // the one origin.
    static QElapsedTimer timer;
    if (!timer.isValid())
        timer.start();
    return double(timer.nsecsElapsed()) / 1e9;
}

// A host that notes when the line loop begins and when the end of the file
// begins, in wall and CPU time.
class TimingHost : public HeadlessHost
{
public:
    using HeadlessHost::HeadlessHost;

    double loopStart = 0, loopEnd = 0, cpuStart = 0, cpuEnd = 0;

    void fileStarted(const FileStart &file) override
    {
        // The base class's handling runs first, then the loop's start is noted. The time between
        // fileEnded and the run's return becomes the end-of-file wait.
        HeadlessHost::fileStarted(file);
        loopStart = nowSeconds();
        cpuStart = threadCpuSeconds();
    }
    void fileEnded(MemoryKind memory) override
    {
        HeadlessHost::fileEnded(memory);
        loopEnd = nowSeconds();
        cpuEnd = threadCpuSeconds();
    }
};

// The simulator's thread inherits the core of the thread that starts it.
void startOnTargetCore(SimulatorThread &sim)
{
    // The thread is pinned to the target's core so that the new thread inherits it, then pinned
    // back so the measured work that follows runs on the host's core. A failed start aborts the
    // benchmark.
    CpuPinning::pinThisThread(CpuPinning::TargetCore);
    QString error;
    const bool started = sim.start(&error);
    CpuPinning::pinThisThread(CpuPinning::HostCore);
    if (!started)
        qFatal("simulator: %s", qPrintable(error));
}

SimOptions simOptions(int answerDelayMs, bool startInBootloader)
{
    SimOptions options;
    options.startInBootloader = startInBootloader;
    options.faults.answerDelayMs = answerDelayMs;
    return options;
}

} // namespace

ThroughputFigures engineThroughput(const QString &hexPath, int lines, int answerDelayMs)
{
    // The engine meets a simulator that is not yet in its bootloader. The bare loop's simulator
    // starts inside it, because the loop only sends the handshake.
    SimulatorThread sim(simOptions(answerDelayMs, false));
    startOnTargetCore(sim);
    ScriptedPrompt prompt;
    TimingHost host(prompt);
    host.settings.applicationFile = hexPath;
    host.devices = [&sim](int) { return sim.devicePath(); };
    SerialPort port;
    SerialTargetLine line(port);
    SystemClock clock;
    DownloadRun download(host.runSettings, host, host, line, clock);
    const DownloadOutcome outcome = download.run(DownloadMode::Jump);
    const double finished = nowSeconds();
    if (outcome != DownloadOutcome::Success)
        qFatal("the engine's download failed: %s", qPrintable(prompt.texts().join(u' ')));
    // The lines figure is the caller's count, not one taken from the download.
    return {host.loopEnd - host.loopStart, host.cpuEnd - host.cpuStart, finished - host.loopEnd, lines};
}

// The reference: the same exchange with nothing but write, poll and read.
ThroughputFigures bareThroughput(const QList<QByteArray> &records, int answerDelayMs)
{
    SimulatorThread sim(simOptions(answerDelayMs, true));
    startOnTargetCore(sim);
    BareLoop loop(sim.devicePath());
    if (!loop.isOpen())
        qFatal("cannot open %s", qPrintable(sim.devicePath()));
    // The handshake: the bootloader announces itself, then says it is ready.
    loop.readAnswer(500);
    if (!loop.send("@&$") || !loop.readAnswer(1000))
        qFatal("the simulated bootloader did not answer");
    usleep(20000);
    tcflush(loop.fd(), TCIFLUSH);

    const double start = nowSeconds();
    const double cpu = threadCpuSeconds();
    if (!loop.sendRecords(records))
        qFatal("the bare loop lost its answer");
    // The bare loop has no end-of-file wait, so that figure is 0. The line count is the number of
    // records passed in.
    return {nowSeconds() - start, threadCpuSeconds() - cpu, 0, int(records.size())};
}

void reportThroughput(QTextStream &out, const char *title, const ThroughputFigures &engine,
                      const ThroughputFigures &bare)
{
    // For example, 2.5 s over 5,000 lines gives 0.5 s per 1,000 lines. The CPU share of 0.2 s
    // against 0.5 s of wall time prints as 40.0 %.
    const double enginePer1000 = engine.loopSeconds * 1000 / engine.lines;
    const double barePer1000 = bare.loopSeconds * 1000 / bare.lines;
    out << title << "\n";
    out << QStringLiteral("  engine line loop:     %1 s per 1,000 lines (%2 lines)\n")
               .arg(enginePer1000, 0, 'f', 4).arg(engine.lines);
    out << QStringLiteral("  end-of-file wait:     %1 s (fixed, 2 to 3 s by the clock rule)\n")
               .arg(engine.endOfFileSeconds, 0, 'f', 2);
    out << QStringLiteral("  bare reference loop:  %1 s per 1,000 lines\n").arg(barePer1000, 0, 'f', 4);
    out << QStringLiteral("  ratio engine / bare:  %1\n").arg(enginePer1000 / barePer1000, 0, 'f', 2);
    out << QStringLiteral("  engine CPU:           %1 s per 1,000 lines, %2 % of the wall time\n")
               .arg(engine.cpuSeconds * 1000 / engine.lines, 0, 'f', 4)
               .arg(100.0 * engine.cpuSeconds / engine.loopSeconds, 0, 'f', 1);
    out.flush();
}

