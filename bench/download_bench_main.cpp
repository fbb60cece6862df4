// Downloads a generated HEX file of 4,096 data records (64 KiB) over a
// pseudo-terminal and compares the engine's hosts with a bare reference loop
// (write a line, poll, read the one-character answer).
//
// First the per-line turnaround of each host against a lean target on its
// own core: the bare loop, tarnwick-cli, the real window on the offscreen
// platform and the tests' headless host, each in a child process on the
// other core, run a few times in turn, each between two runs of the bare loop;
// then each once under strace for its system calls per line, and under perf
// stat for the same at full speed. Last the in-process figures the benchmark
// has always printed: seconds per 1,000 lines, ratio and CPU share, with
// immediate answers and with answers 1 ms late.
//
//     tarnwick-bench [--rounds N] [--no-syscalls] [--turnaround-only]
//
// Or, with --versus-optiboot, the same application flashed into the emulated
// ATmega328P by tarnwick-cli with our bootloader and by avrdude with optiboot
// (versus_optiboot.h), 5 rounds unless --rounds says otherwise; --blank-chip
// starts each run from an empty flash instead of an earlier application.

#include "cpu_pinning.h"
#include "host_modes.h"
#include "throughput_runs.h"
#include "turnaround_runs.h"
#include "versus_optiboot.h"
#include "support/hex_file_builder.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>

namespace {

constexpr int DataRecords = 4096;
// The short file of the full-speed system call count.
constexpr int ShortDataRecords = 1024;

constexpr int DefaultRounds = 3;
constexpr int DefaultVersusRounds = 5;

struct Options
{
    int rounds = 0;  // 0: the mode's default
    bool syscalls = true;
    bool throughput = true;
    bool versusOptiboot = false;
    bool blankChip = false;
};

Options parseOptions(int argc, char **argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc)
            options.rounds = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--no-syscalls") == 0)
            options.syscalls = false;
        else if (std::strcmp(argv[i], "--turnaround-only") == 0)
            options.throughput = false;
        else if (std::strcmp(argv[i], "--versus-optiboot") == 0)
            options.versusOptiboot = true;
        else if (std::strcmp(argv[i], "--blank-chip") == 0)
            options.blankChip = true;
        else {
            const bool help = std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0;
            std::fprintf(help ? stdout : stderr,
                         "usage: tarnwick-bench [--rounds N] [--no-syscalls] [--turnaround-only]\n"
                         "       tarnwick-bench --versus-optiboot [--rounds N] [--blank-chip]\n");
            std::exit(help ? 0 : 64);
        }
    }
    return options;
}

QList<QByteArray> writeHex(const QByteArray &data, const QString &path)
{
    HexFileBuilder hex;
    hex.addData(0, data);
    QString error;
    if (!hex.writeFile(path, &error))
        qFatal("%s", qPrintable(error));
    return hex.records();
}

} // namespace

int main(int argc, char **argv)
{
    // A host run: the benchmark started again as one side of a download.
    HostRunArguments hostRun;
    if (parseHostRun(argc, argv, &hostRun)) {
        QApplication app(argc, argv);
        return runHost(hostRun);
    }

    QCoreApplication app(argc, argv);
    const Options options = parseOptions(argc, argv);
    QTextStream out(stdout);
    if (options.versusOptiboot)
        return compareWithOptiboot(out, options.rounds > 0 ? options.rounds : DefaultVersusRounds, options.blankChip);
    const int rounds = options.rounds > 0 ? options.rounds : DefaultRounds;

    QTemporaryDir dir;
    QByteArray data(DataRecords * 16, '\0');
    for (qsizetype i = 0; i < data.size(); ++i)
        data[i] = char((i * 131 + 7) & 0xff);
    const QList<QByteArray> records = writeHex(data, dir.filePath(QStringLiteral("bench.hex")));
    const QString path = dir.filePath(QStringLiteral("bench.hex"));
    const QString shortPath = dir.filePath(QStringLiteral("short.hex"));
    const int shortLines = int(writeHex(data.left(ShortDataRecords * 16), shortPath).size());

    out << QStringLiteral("Download of %1 data records (%2 KiB, %3 lines) to a simulated target\n")
               .arg(DataRecords).arg(data.size() / 1024).arg(records.size());
    if (!CpuPinning::available())
        out << "(one core only: nothing is pinned)\n";
    out << "\n";
    out.flush();

    // This thread waits for the hosts on the target's core, out of the host's way.
    CpuPinning::pinThisThread(CpuPinning::TargetCore);
    QList<HostFigures> hosts;
    for (HostKind kind : {HostKind::Bare, HostKind::Cli, HostKind::Window, HostKind::Headless}) {
        HostFigures host;
        host.kind = kind;
        hosts.append(host);
    }
    measureTurnaroundRounds(hosts, path, rounds);
    const QString syscallsNote = !options.syscalls  ? QStringLiteral("not counted, --no-syscalls")
                               : !straceAvailable() ? QStringLiteral("not counted, strace is not installed")
                                                    : QString();
    if (syscallsNote.isEmpty()) {
        for (HostFigures &host : hosts)
            host.syscalls = measureSyscalls(host.kind, path, int(records.size()) - 1,
                                            dir.filePath(hostName(host.kind) + QStringLiteral(".strace")));
    }
    if (options.syscalls && perfAvailable()) {
        for (HostFigures &host : hosts)
            measureFullSpeedSyscalls(host, shortPath, shortLines, path, int(records.size()),
                                     dir.filePath(hostName(host.kind) + QStringLiteral(".perf")));
    }
    reportTurnaround(out, hosts, syscallsNote);

    if (!options.throughput)
        return 0;
    out << "\nIn this process against the simulator's thread:\n\n";
    out.flush();
    reportThroughput(out, "Immediate answers:", engineThroughput(path, int(records.size()), 0),
                     bareThroughput(records, 0));
    out << "\n";
    reportThroughput(out, "Answers 1 ms late:", engineThroughput(path, int(records.size()), 1),
                     bareThroughput(records, 1));
    return 0;
}
