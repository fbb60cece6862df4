#pragma once

#include "host_modes.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

class BenchTarget;

// One host download in a child process pinned to the host's core: the
// benchmark itself with --host, or the real tarnwick-cli.
struct HostLaunch
{
    HostKind kind = HostKind::Bare;
    QString port;
    QString flash;
    // Run under "strace -f" writing its trace here, or under "perf stat"
    // counting its system calls into countFile; both empty: neither, and the
    // target reads the host's CPU time.
    QString traceFile;
    QString countFile;
};

// Starts the host against the target and waits for its end. False with a
// reason (its exit status and output) when it did not download the file.
bool runHostProcess(const HostLaunch &launch, BenchTarget &target, QString *error);

// Whether strace can be run here.
bool straceAvailable();
// Whether perf can count system calls here (its tracepoints readable).
bool perfAvailable();
// The system calls counted by "perf stat" into countFile: "all", and the
// calls an engine host makes per line by name ("ppoll", "read", ...); empty
// when unreadable.
QHash<QString, qint64> perfSyscallCounts(const QString &countFile);

// The system calls of a host's line loop, from an strace -f trace: those from
// its write of the first record up to its write of the end record, per data
// line, and the same split by call (poll with a zero timeout apart from one
// that waits, reads and writes on the port apart from other ones, ioctl and
// futex by request).
struct SyscallFigures
{
    bool counted = false;
    double perLine = 0;
    QList<QPair<QString, double>> byCall;  // most frequent first
    // The commonest sequences of calls of a line, from its write to the next
    // line's write, with the share of lines that took each.
    QList<QPair<QString, double>> commonLines;
    // A line that took the commonest sequence, as strace wrote it (thread id
    // first).
    QStringList sampleLine;
};

SyscallFigures countLineLoopSyscalls(const QString &traceFile, int dataLines);
