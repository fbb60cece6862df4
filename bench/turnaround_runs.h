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
// The same download under strace, counting the host's calls per data line.
SyscallFigures measureSyscalls(HostKind kind, const QString &hexPath, int dataLines, const QString &traceFile);

// syscallsNote: why the system calls were not counted; empty when they were.
// System calls per line at full speed: the host downloads both files under
// "perf stat", which counts in the kernel without slowing it; the start-up and
// the end-of-file wait are the same in both and fall out of the difference.
void measureFullSpeedSyscalls(HostFigures &host, const QString &shortHex, int shortLines, const QString &longHex,
                              int longLines, const QString &countFile);

void reportTurnaround(QTextStream &out, const QList<HostFigures> &hosts, const QString &syscallsNote);
