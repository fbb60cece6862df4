/*
 * Measures each host's turnaround per line at the target, with the host in a separate process, and
 * prints the results. Every measurement goes through download(): it starts a fresh BenchTarget,
 * runs one host process against the target's device, waits until the target has seen the end
 * record, and returns the target's log. measureTurnaround reduces a log to median and
 * 90th-percentile turnaround, seconds per 1,000 lines and host CPU share. measureTurnaroundRounds
 * places bare runs between engine runs so each engine run has a bare reference close in time.
 * measureSyscalls and measureFullSpeedSyscalls repeat downloads under strace or perf stat.
 * reportTurnaround prints the table and, when strace ran, the call breakdowns.
 */
#include "turnaround_runs.h"

#include "bench_target.h"
#include "cpu_pinning.h"
#include "median.h"

#include <QTextStream>

#include <algorithm>
#include <unistd.h>

namespace {

constexpr int EndTimeoutMs = 180000;

// The vector is taken by value because nth_element reorders it. The index is floor(fraction times
// size), capped at the last element: with 10 values, 0.9 picks index 9 (the largest) and 0.5 picks
// index 5 (the upper of the two middle values). Nanoseconds become microseconds.
double percentileUs(std::vector<qint64> values, double fraction)
{
    if (values.empty())
        return 0;
    const size_t at = std::min(values.size() - 1, size_t(fraction * double(values.size())));
    std::nth_element(values.begin(), values.begin() + qsizetype(at), values.end());
    return double(values[at]) / 1000.0;
}

TargetLog download(const HostLaunch &launch)
{
    // The target is pinned only when pinning is available; -1 leaves it unpinned. The port always
    // comes from this target, replacing any port in the launch, and any failure aborts the
    // benchmark.
    BenchTarget target(CpuPinning::available() ? CpuPinning::TargetCore : -1);
    QString error;
    if (!target.start(&error))
        qFatal("bench target: %s", qPrintable(error));
    HostLaunch withPort = launch;
    withPort.port = target.devicePath();
    if (!runHostProcess(withPort, target, &error))
        qFatal("%s", qPrintable(error));
    // The host exiting with success does not by itself show that the target has processed the end
    // record, so this wait comes before the log is read.
    if (!target.waitForEnd(EndTimeoutMs))
        qFatal("host %s: the target never saw the end record", qPrintable(hostName(launch.kind)));
    return target.finish();
}

// "1.23 (1.20-1.31)": the median of the runs and their range.
QString withRange(const QList<double> &values, int precision)
{
    // For example, {1.2, 1.3, 1.5} at precision 1 gives "1.3 (1.2-1.5)". A single value gives the
    // median alone.
    const QString middle = QString::number(median(values), 'f', precision);
    if (values.size() < 2)
        return middle;
    const auto [low, high] = std::minmax_element(values.cbegin(), values.cend());
    return QStringLiteral("%1 (%2-%3)").arg(middle).arg(*low, 0, 'f', precision).arg(*high, 0, 'f', precision);
}

} // namespace

TurnaroundRun measureTurnaround(HostKind kind, const QString &hexPath)
{
    HostLaunch launch;
    launch.kind = kind;
    launch.flash = hexPath;
    const TargetLog log = download(launch);
    TurnaroundRun run;
    run.lines = log.records;
    run.medianUs = percentileUs(log.turnaroundNs, 0.5);
    run.p90Us = percentileUs(log.turnaroundNs, 0.9);
    // The loop time runs from the first record to the end record as the target saw them. max(1,
    // ...) keeps a log with no records from dividing by zero.
    const double loopSeconds = double(log.endRecordNs - log.firstRecordNs) / 1e9;
    run.secondsPer1000Lines = loopSeconds * 1000 / std::max(1, log.records);
    // Ticks divided by the clock-tick rate give seconds: 50 ticks at 100 per second over a 1 s
    // loop give 0.5. When no CPU ticks were read, hostCpuShare keeps its default.
    if (log.hostCpuTicks >= 0 && loopSeconds > 0)
        run.hostCpuShare = double(log.hostCpuTicks) / double(sysconf(_SC_CLK_TCK)) / loopSeconds;
    return run;
}

// hosts must hold a Bare entry. Each round runs bare first, then every engine followed by a bare
// run, so the bare loop gets one more run than there are engines. The engine order rotates by
// round: with A, B and C, round 1 runs B, C, A. Each engine run's reference is the mean of the
// bare medians just before and just after it.
void measureTurnaroundRounds(QList<HostFigures> &hosts, const QString &hexPath, int rounds)
{
    HostFigures *bare = nullptr;
    QList<HostFigures *> engines;
    for (HostFigures &host : hosts) {
        if (host.kind == HostKind::Bare)
            bare = &host;
        else
            engines.append(&host);
    }
    Q_ASSERT(bare);
    for (int round = 0; round < rounds; ++round) {
        TurnaroundRun before = measureTurnaround(HostKind::Bare, hexPath);
        bare->runs.append(before);
        for (qsizetype i = 0; i < engines.size(); ++i) {
            HostFigures *host = engines.at((round + i) % engines.size());
            TurnaroundRun run = measureTurnaround(host->kind, hexPath);
            const TurnaroundRun after = measureTurnaround(HostKind::Bare, hexPath);
            bare->runs.append(after);
            run.bareUs = (before.medianUs + after.medianUs) / 2;
            host->runs.append(run);
            before = after;
        }
    }
}

SyscallFigures measureSyscalls(HostKind kind, const QString &hexPath, int dataLines, const QString &traceFile)
{
    HostLaunch launch;
    launch.kind = kind;
    launch.flash = hexPath;
    launch.traceFile = traceFile;
    // The download's log is not needed; the trace file written during the run is parsed
    // afterwards.
    download(launch);
    return countLineLoopSyscalls(traceFile, dataLines);
}

// Start-up, handshake and end-of-file costs are the same for both files, so the difference leaves
// the cost per line. For example, 9,000 and 3,000 calls for 2,000 and 500 lines give 6,000 / 1,500
// = 4.0. The second run reuses countFile, so the short counts must be read before it starts.
void measureFullSpeedSyscalls(HostFigures &host, const QString &shortHex, int shortLines, const QString &longHex,
                              int longLines, const QString &countFile)
{
    HostLaunch launch;
    launch.kind = host.kind;
    launch.countFile = countFile;
    launch.flash = shortHex;
    download(launch);
    const QHash<QString, qint64> shortCounts = perfSyscallCounts(countFile);
    launch.flash = longHex;
    download(launch);
    const QHash<QString, qint64> longCounts = perfSyscallCounts(countFile);
    // Without both totals, or when the long file is not longer, the host's full-speed figures are
    // left as they were.
    if (!shortCounts.contains(QStringLiteral("all")) || !longCounts.contains(QStringLiteral("all"))
        || longLines <= shortLines)
        return;
    const auto perLine = [&](const QString &call) {
        // A call missing from the short counts counts as 0 there.
        return double(longCounts.value(call) - shortCounts.value(call)) / (longLines - shortLines);
    };
    host.fullSpeedSyscallsPerLine = perLine(QStringLiteral("all"));
    host.fullSpeedByCall.clear();
    for (auto it = longCounts.cbegin(); it != longCounts.cend(); ++it)
        if (it.key() != QLatin1String("all"))
            host.fullSpeedByCall.append({it.key(), perLine(it.key())});
    std::sort(host.fullSpeedByCall.begin(), host.fullSpeedByCall.end(),
              [](const auto &a, const auto &b) { return a.second > b.second; });
}

void reportTurnaround(QTextStream &out, const QList<HostFigures> &hosts, const QString &syscallsNote)
{
    out << "Host turnaround per line (the target's answer written to the next line's first byte, measured\n"
           "at the target; target and host on different cores; immediate answers; median of the runs, range\n"
           "of the run medians; ratio: each run against the bare loop's runs just before and after it;\n"
           "syscalls/line: strace's count in the line loop, see below; full speed: the difference of perf\n"
           "stat's counts of a long and a short file, per line):\n";
    out << QStringLiteral("  %1 %2 %3 %4 %5 %6 %7 %8\n")
               .arg(QStringLiteral("host"), -9)
               .arg(QStringLiteral("median us"), -20)
               .arg(QStringLiteral("p90 us"), -8)
               .arg(QStringLiteral("ratio to bare"), -20)
               .arg(QStringLiteral("syscalls/line"), -14)
               .arg(QStringLiteral("full speed"), -11)
               .arg(QStringLiteral("s/1,000 lines"), -14)
               .arg(QStringLiteral("host CPU"));
    for (const HostFigures &host : hosts) {
        QList<double> medians, p90s, ratios, per1000, cpu;
        for (qsizetype i = 0; i < host.runs.size(); ++i) {
            const TurnaroundRun &run = host.runs.at(i);
            medians << run.medianUs;
            p90s << run.p90Us;
            per1000 << run.secondsPer1000Lines;
            if (run.hostCpuShare >= 0)
                cpu << run.hostCpuShare;
            // Each run against the bare loop's runs around it.
            if (run.bareUs > 0)
                ratios << run.medianUs / run.bareUs;
        }
        // A non-empty note means strace did not run. The syscall column then shows "n/a", and only
        // the note follows the table, with no breakdowns and no perf section. "?" marks a trace in
        // which no record write was found.
        const bool straceRan = syscallsNote.isEmpty();
        const QString syscalls = !straceRan            ? QStringLiteral("n/a")
                               : host.syscalls.counted ? QString::number(host.syscalls.perLine, 'f', 2)
                                                       : QStringLiteral("?");
        // Negative field widths pad on the right, so the columns are left-aligned. The bare row's
        // ratio is fixed at 1.
        out << QStringLiteral("  %1 %2 %3 %4 %5 %6 %7 %8\n")
                   .arg(hostName(host.kind), -9)
                   .arg(withRange(medians, 1), -20)
                   .arg(median(p90s), -8, 'f', 1)
                   .arg(host.kind == HostKind::Bare ? QStringLiteral("1") : withRange(ratios, 3), -20)
                   .arg(syscalls, -14)
                   .arg(host.fullSpeedSyscallsPerLine < 0 ? QStringLiteral("n/a")
                                                          : QString::number(host.fullSpeedSyscallsPerLine, 'f', 2),
                        -11)
                   .arg(median(per1000), -14, 'f', 4)
                   .arg(cpu.isEmpty() ? QStringLiteral("n/a")
                                      : QStringLiteral("%1 %").arg(100 * median(cpu), 0, 'f', 0));
    }
    if (!syscallsNote.isEmpty()) {
        out << "  (system calls: " << syscallsNote << ")\n";
        out.flush();
        return;
    }
    out << "\nSystem calls per data line in the line loop (strace -f of the host process; from its write of\n"
           "the first record to its write of the end record). strace slows the host, so its answer is more\n"
           "often there at its first look than at full speed: the waits and wake-ups are a lower bound.\n";
    for (const HostFigures &host : hosts) {
        QStringList parts;
        for (const auto &[label, perLine] : host.syscalls.byCall)
            if (perLine >= 0.01)
                parts << QStringLiteral("%1 %2").arg(label).arg(perLine, 0, 'f', 2);
        out << QStringLiteral("  %1 %2\n").arg(hostName(host.kind), -9).arg(parts.join(QStringLiteral(", ")));
    }
    out << "\nThe same at full speed (perf stat, the difference of a long and a short file, per line):\n";
    for (const HostFigures &host : hosts) {
        QStringList parts;
        for (const auto &[call, perLine] : host.fullSpeedByCall)
            if (perLine >= 0.01)
                parts << QStringLiteral("%1 %2").arg(call).arg(perLine, 0, 'f', 2);
        out << QStringLiteral("  %1 %2\n").arg(hostName(host.kind), -9).arg(parts.join(QStringLiteral(", ")));
    }
    for (const HostFigures &host : hosts) {
        out << QStringLiteral("\n%1: the commonest lines, call by call\n").arg(hostName(host.kind));
        // Shares print as whole percentages of data lines, for the up to three sequences kept by
        // countLineLoopSyscalls.
        for (const auto &[sequence, share] : host.syscalls.commonLines)
            out << QStringLiteral("  %1 % of lines: %2\n").arg(100 * share, 0, 'f', 0).arg(sequence);
        out << "  the commonest, as traced:\n";
        for (const QString &call : host.syscalls.sampleLine)
            out << "    " << call << "\n";
    }
    out.flush();
}
