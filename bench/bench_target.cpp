/*
 * Plays the bootloader's side of a download on a pseudo-terminal. start() opens it and launches
 * run(), which polls the master and hands each read, stamped with its wake-up time, to take().
 * take() is a byte-level state machine: it looks for the start sequence, then collects records and
 * times each gap from a line-complete answer to the next start code. endOfRecord() answers each
 * record and, on the end record, publishes the log under the mutex and wakes waitForEnd().
 * finish() stops and joins the thread before the log is handed over.
 */
#include "bench_target.h"

#include "cpu_pinning.h"
#include "hex/intel_hex_record.h"

#include <QFile>
#include <chrono>
#include <poll.h>
#include <unistd.h>

namespace {

const QByteArray StartSequence = "@&$";
const QByteArray ReadyAnswer = "?V1.3";
const QByteArray LineComplete = "~";
const QByteArray FileCompleteOk = "@";

} // namespace

qint64 steadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

BenchTarget::BenchTarget(int core)
    : m_core(core)
{
}

BenchTarget::~BenchTarget()
{
    finish();
}

bool BenchTarget::start(QString *error)
{
    if (!m_pty.open(error))
        return false;
    // run() polls the master, so the thread is started only after the open has succeeded.
    m_thread = std::thread([this] { run(); });
    return true;
}

bool BenchTarget::waitForEnd(int timeoutMs)
{
    std::unique_lock lock(m_mutex);
    // The predicate guards against spurious wake-ups and returns true at once when the end was
    // logged before this call.
    return m_ended.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_log.ended; });
}

TargetLog BenchTarget::finish()
{
    // The 50 ms poll timeout in run() bounds how long the join waits for the loop to see this
    // flag.
    m_stop.store(true);
    if (m_thread.joinable())
        m_thread.join();
    // Closed only after the join, so the thread is no longer polling the master.
    m_pty.close();
    std::lock_guard lock(m_mutex);
    return m_log;
}

void BenchTarget::run()
{
    if (m_core >= 0)
        CpuPinning::pinThisThread(m_core);
    char buffer[4096];
    while (!m_stop.load()) {
        pollfd fd{m_pty.masterFd(), POLLIN, 0};
        const int ready = poll(&fd, 1, 50);
        // Taken right after poll returns and before the read, so every byte of one read shares the
        // thread's wake-up time as its arrival.
        const qint64 now = steadyNs();
        if (ready <= 0)
            continue;
        if (fd.revents & POLLIN) {
            const ssize_t n = ::read(fd.fd, buffer, sizeof buffer);
            if (n > 0) {
                take(buffer, n, now);
                continue;
            }
        }
        // No host holds the device (before it opens, after it closes): the
        // master reports a hang-up at once, so do not spin on it.
        if (fd.revents & (POLLHUP | POLLERR))
            usleep(1000);
    }
}

void BenchTarget::take(const char *bytes, qint64 count, qint64 arrivedNs)
{
    for (qint64 i = 0; i < count; ++i) {
        const char byte = bytes[i];
        if (!m_receiving) {
            m_scan.append(byte);
            if (m_scan.endsWith(StartSequence)) {
                m_receiving = true;
                m_scan.clear();
                answer(ReadyAnswer);
                m_answeredNs = -1; // the host's way to its first line is not a line's turnaround
            }
            continue;
        }
        if (m_record.isEmpty()) {
            if (byte != ':')
                continue; // CR, LF and anything else between records
            // The turnaround is measured at the start code. For example, an answer stamped at
            // 1,000,000 ns and a ':' arriving at 1,250,000 ns log 250,000 ns. The reset to -1
            // makes only the first ':' after an answer count.
            if (m_answeredNs >= 0)
                m_log.turnaroundNs.push_back(arrivedNs - m_answeredNs);
            m_answeredNs = -1;
            if (m_log.firstRecordNs < 0) {
                m_log.firstRecordNs = arrivedNs;
                m_cpuAtFirstRecord = hostCpuTicks();
            }
        }
        m_record.append(byte);
        // Once the start code and two hex digits are in, the length byte fixes how many characters
        // complete the record; an unreadable length is taken as zero.
        if (m_recordLength < 0 && m_record.size() >= 3) {
            const QByteArray length = QByteArray::fromHex(m_record.mid(1, 2));
            m_recordLength = IntelHex::recordTextLength(length.isEmpty() ? 0 : quint8(length.at(0)));
        }
        // A zero length never completes a record here, so such a record keeps collecting bytes.
        if (m_recordLength > 0 && m_record.size() >= m_recordLength)
            endOfRecord();
    }
}

void BenchTarget::endOfRecord()
{
    const std::optional<IntelHex::Record> record = IntelHex::readRecord(m_record);
    const bool endRecord = record && record->type == IntelHex::RecordType::EndOfFile;
    // Buffer and length are reset before answering, so the next start code begins a fresh record.
    m_record.clear();
    m_recordLength = -1;
    ++m_log.records;
    if (!endRecord) {
        answer(LineComplete);
        return;
    }
    answer(FileCompleteOk);
    m_answeredNs = -1;
    m_receiving = false;
    // Only the end is published under the mutex, and that is what waitForEnd() checks.
    std::lock_guard lock(m_mutex);
    m_log.endRecordNs = steadyNs();
    const qint64 cpu = hostCpuTicks();
    // CPU ticks are reported only when both /proc readings succeeded, as the difference since the
    // first record.
    if (m_cpuAtFirstRecord >= 0 && cpu >= 0)
        m_log.hostCpuTicks = cpu - m_cpuAtFirstRecord;
    m_log.ended = true;
    m_ended.notify_all();
}

void BenchTarget::answer(const QByteArray &bytes)
{
    // The stamp is taken before the write, so a turnaround includes the write call itself.
    m_answeredNs = steadyNs();
    if (m_pty.write(bytes) != bytes.size())
        qWarning("bench target: an answer did not fit the line");
}

qint64 BenchTarget::hostCpuTicks() const
{
    const pid_t pid = m_hostPid.load();
    if (pid <= 0)
        return -1;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    // The fields after the command name, which is in parentheses and may
    // hold spaces: state is field 3, utime field 14, stime field 15.
    const QByteArray text = stat.readAll();
    // Fields are counted from past the closing parenthesis and the space after it, so field N
    // lands at index N − 3: utime (14) is at 11 and stime (15) at 12.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    return fields.at(11).toLongLong() + fields.at(12).toLongLong();
}
