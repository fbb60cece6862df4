#pragma once

#include "host_modes.h"
#include "host_process.h"

#include <QList>
#include <QString>

class QTextStream;

// One host's download against the bench target, seen from the target.
struct TurnaroundRun
{
    double medianUs = 0;
    double p90Us = 0;
    double secondsPer1000Lines = 0;
    double hostCpuShare = -1;  // of the line loop's wall time; -1 unknown
    int lines = 0;
    // The bare loop's median around this run: the mean of its runs just
    // before and just after; 0 for the bare loop's own runs.
    double bareUs = 0;
};

// Every run of one host, and its system calls per line.
struct HostFigures
{
    HostKind kind = HostKind::Bare;
    QList<TurnaroundRun> runs;
    SyscallFigures syscalls;
    // At full speed: the difference of "perf stat" counts of a long and a
    // short file, per line of difference; -1 when not counted.
    double fullSpeedSyscallsPerLine = -1;
    QList<QPair<QString, double>> fullSpeedByCall;  // most frequent first
};

// Downloads the file with the host in a child process pinned to the host's
// core, the target on its own core; qFatal when the download fails.
TurnaroundRun measureTurnaround(HostKind kind, const QString &hexPath);
// Runs every host `rounds` times, each run between two runs of the bare loop
// and the hosts in a different order each round: the machine's speed drifts
// over seconds (a virtual machine's neighbours, its clock), and a host
// compared with the bare loop of the same moment sees the same drift. The
// hosts' list holds the bare loop itself.
void measureTurnaroundRounds(QList<HostFigures> &hosts, const QString &hexPath, int rounds);
// The same download under strace, counting the host's calls per data line.
SyscallFigures measureSyscalls(HostKind kind, const QString &hexPath, int dataLines, const QString &traceFile);

// syscallsNote: why the system calls were not counted; empty when they were.
// System calls per line at full speed: the host downloads both files under
// "perf stat", which counts in the kernel without slowing it; the start-up and
// the end-of-file wait are the same in both and fall out of the difference.
void measureFullSpeedSyscalls(HostFigures &host, const QString &shortHex, int shortLines, const QString &longHex,
                              int longLines, const QString &countFile);

void reportTurnaround(QTextStream &out, const QList<HostFigures> &hosts, const QString &syscallsNote);
