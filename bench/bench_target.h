#pragma once

#include "sim/pseudo_terminal.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <sys/types.h>
#include <thread>
#include <vector>

// What the bench target saw of one download, on its own steady clock.
struct TargetLog
{
    // Per data line: from the target's write of the line-complete answer to
    // the arrival of the first byte (the start code) of the next line.
    std::vector<qint64> turnaroundNs;
    qint64 firstRecordNs = -1;  // first byte of the first record
    qint64 endRecordNs = -1;    // the end record complete
    int records = 0;            // end record included
    bool ended = false;
    // CPU time of the host process over the same span, from /proc, in clock
    // ticks; -1 when no host process was named.
    qint64 hostCpuTicks = -1;
};

// The target side of the benchmark: the simulated bootloader's answers and
// nothing more, on a thread of its own that sleeps in poll() on the
// pseudo-terminal's master, so the time between its answer and the host's
// next line is the host's turnaround and the kernel's delivery, both ways.
// It starts in the bootloader: the start-download sequence, anywhere in what
// arrives, is answered with the ready character and the version ("?V1.3");
// then each record gets the line-complete character ("~") and the end record
// the file-complete character ("@"), at once.
class BenchTarget
{
public:
    // core: where the thread runs (-1: anywhere).
    explicit BenchTarget(int core);
    ~BenchTarget();
    BenchTarget(const BenchTarget &) = delete;
    BenchTarget &operator=(const BenchTarget &) = delete;

    bool start(QString *error);
    QString devicePath() const { return m_pty.devicePath(); }
    // The host process whose CPU time the log reports (0: none).
    void setHostProcess(pid_t pid) { m_hostPid.store(pid); }
    // Until the end record has been answered or timeoutMs has passed.
    bool waitForEnd(int timeoutMs);
    // Stops the thread and hands over what it saw.
    TargetLog finish();

private:
    void run();
    void take(const char *bytes, qint64 count, qint64 arrivedNs);
    void answer(const QByteArray &bytes);
    void endOfRecord();
    qint64 hostCpuTicks() const;

    int m_core;
    PseudoTerminal m_pty;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<pid_t> m_hostPid{0};
    std::mutex m_mutex;
    std::condition_variable m_ended;

    // Owned by the thread until finish().
    TargetLog m_log;
    bool m_receiving = false;
    QByteArray m_scan;    // before the handshake: searched for the start sequence
    QByteArray m_record;  // the record arriving, from its start code
    int m_recordLength = -1;
    qint64 m_answeredNs = -1;  // the latest line-complete answer, until the next line starts
    qint64 m_cpuAtFirstRecord = -1;
};

// A steady clock in nanoseconds, the same for every side of the benchmark.
qint64 steadyNs();
