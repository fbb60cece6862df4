/*
 * Runs a SimulatedTarget behind a pseudo-terminal on a thread of its own. start() creates a wake
 * pipe and the terminal, builds the target with its time zero at m_origin, and launches run().
 * Each pass of run() calls step() under the mutex: it reads what the host wrote, gives each byte
 * an arrival time from the pacer, feeds due bytes to the target, advances it, queues its outputs
 * with paced departure times, delivers what is due and returns a poll timeout. run() then sleeps
 * in poll() without the lock. Public calls take the same mutex, and calls that change the loop's
 * work write to the wake pipe so poll() returns early.
 */
#include "sim/simulator_thread.h"

#include "sim/escaped_text.h"

#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

// Software flow-control bytes. step() takes them from the host's input as pause and resume of the
// target's output and never hands them to the target.
constexpr char Xoff = 0x13;
constexpr char Xon = 0x11;
// How often to look whether a host has opened the port; a pseudo-terminal
// master cannot wait for that, it only reports the hang-up while no one has.
constexpr int HostPollMs = 10;

// An empty path means "write nothing" and counts as success. QSaveFile replaces the file only on
// commit(), so a failed write does not leave a half-written file at the path.
bool writeFile(const QString &path, const QByteArray &bytes, QString *error)
{
    if (path.isEmpty())
        return true;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

} // namespace

// The pacer is built from the baud rate and gives every byte its arrival time and every answer its
// departure time.
SimulatorThread::SimulatorThread(const SimOptions &options)
    : m_options(options), m_pacer(options.baudRate)
{
}

SimulatorThread::~SimulatorThread()
{
    stop();
}

qint64 SimulatorThread::nowUs() const
{
    // Time is measured from m_origin, which start() sets just before creating the target at time
    // 0, so the loop's clock and the target's agree. The steady clock never goes back, which the
    // target requires.
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now()
                                                                 - m_origin)
        .count();
}

void SimulatorThread::wake() const
{
    // Called with the lock held, so stop() cannot close the pipe meanwhile.
    if (m_wake[1] >= 0) {
        // The byte's value does not matter; run() only drains the pipe.
        const char byte = 1;
        // A full pipe already holds a wake-up; nothing is lost.
        [[maybe_unused]] const ssize_t n = ::write(m_wake[1], &byte, 1);
    }
}

bool SimulatorThread::start(QString *error)
{
    std::lock_guard lock(m_mutex);
    // A thread that is still joinable also blocks a new start, so stop() must come between two
    // starts.
    if (m_running || m_thread.joinable()) {
        *error = QStringLiteral("the simulator is already started");
        return false;
    }
    // Both ends are non-blocking: wake() never blocks its caller, and the drain loop in run() ends
    // once the pipe is empty.
    if (pipe2(m_wake, O_NONBLOCK | O_CLOEXEC) != 0) {
        *error = QStringLiteral("cannot create a pipe: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    if (!m_pty.open(error)) {
        ::close(m_wake[0]);
        ::close(m_wake[1]);
        // Reset to -1 so that wake() and stop() see no pipe.
        m_wake[0] = m_wake[1] = -1;
        return false;
    }
    m_devicePath = m_pty.devicePath();
    m_origin = std::chrono::steady_clock::now();
    keep(0, TranscriptEntry::Kind::Note, "simulated target on " + m_devicePath.toUtf8());
    m_target = std::make_unique<SimulatedTarget>(m_options, 0, m_options.keepHistory ? &m_transcript : nullptr);
    m_stopRequested = false;
    // These are set while start() still holds the lock, and run() locks the mutex first thing, so
    // the thread begins its first pass only after start() has returned.
    m_running = true;
    m_thread = std::thread([this] { run(); });
    return true;
}

void SimulatorThread::stop()
{
    {
        std::lock_guard lock(m_mutex);
        // The flag and the wake-up happen under the lock; the join below happens without it,
        // because the loop needs the lock to finish its pass and see the flag.
        m_stopRequested = true;
        wake();
    }
    if (m_thread.joinable())
        m_thread.join();
    std::lock_guard lock(m_mutex);
    m_running = false;
    // The terminal and the pipe are closed only after the join, so the loop never polls closed
    // descriptors. A second call finds nothing joinable and every descriptor at -1.
    m_pty.close();
    for (int &fd : m_wake) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    // Waiters in waitFor() recheck their conditions.
    m_changed.notify_all();
}

bool SimulatorThread::isRunning() const
{
    std::lock_guard lock(m_mutex);
    return m_running;
}

QString SimulatorThread::devicePath() const
{
    std::lock_guard lock(m_mutex);
    return m_devicePath;
}

SimOptions SimulatorThread::options() const
{
    std::lock_guard lock(m_mutex);
    return m_options;
}

void SimulatorThread::reset()
{
    std::lock_guard lock(m_mutex);
    // Before start() there is no target and the reset does nothing.
    if (!m_target)
        return;
    m_target->reset(nowUs());
    // The wake-up lets the loop queue the reset's outputs right away instead of at its next
    // timeout.
    wake();
}

void SimulatorThread::setFaults(const FaultOptions &faults)
{
    std::lock_guard lock(m_mutex);
    // Kept in m_options as well, so faults set before start() reach the target created there.
    m_options.faults = faults;
    if (m_target)
        m_target->setFaults(faults);
}

TargetStatus SimulatorThread::status() const
{
    std::lock_guard lock(m_mutex);
    // Before start() this is a default status, and the memories below are empty images of the
    // configured sizes.
    return m_target ? m_target->status() : TargetStatus();
}

TargetState SimulatorThread::state() const
{
    return status().state;
}

MemoryImage SimulatorThread::flash() const
{
    std::lock_guard lock(m_mutex);
    return m_target ? m_target->flash() : MemoryImage(m_options.flashSize);
}

MemoryImage SimulatorThread::eeprom() const
{
    std::lock_guard lock(m_mutex);
    return m_target ? m_target->eeprom() : MemoryImage(m_options.eepromSize);
}

QByteArray SimulatorThread::flashImage() const
{
    return flash().bytes();
}

QByteArray SimulatorThread::eepromImage() const
{
    return eeprom().bytes();
}

QByteArray SimulatorThread::received() const
{
    std::lock_guard lock(m_mutex);
    return m_received;
}

QByteArray SimulatorThread::sent() const
{
    std::lock_guard lock(m_mutex);
    return m_sent;
}

Transcript SimulatorThread::transcript() const
{
    std::lock_guard lock(m_mutex);
    return m_transcript;
}

bool SimulatorThread::waitFor(const std::function<bool()> &condition, int timeoutMs) const
{
    std::unique_lock lock(m_mutex);
    // The predicate is checked under the lock, once before waiting and after every notify. run()
    // notifies after each step() pass, so the condition sees the state between passes. A negative
    // timeout becomes 0, which checks the condition once.
    return m_changed.wait_for(lock, std::chrono::milliseconds(std::max(timeoutMs, 0)), condition);
}

bool SimulatorThread::waitUntil(const std::function<bool(const TargetStatus &)> &condition,
                                int timeoutMs) const
{
    // Before start() there is no target, so the wait lasts until its timeout.
    return waitFor([&] { return m_target && condition(m_target->status()); }, timeoutMs);
}

bool SimulatorThread::waitForRecords(int count, int timeoutMs) const
{
    return waitUntil([count](const TargetStatus &s) { return s.recordsReceived >= count; }, timeoutMs);
}

bool SimulatorThread::waitForState(TargetState state, int timeoutMs) const
{
    return waitUntil([state](const TargetStatus &s) { return s.state == state; }, timeoutMs);
}

bool SimulatorThread::waitForHost(bool open, int timeoutMs) const
{
    return waitFor([&] { return m_hostOpen == open; }, timeoutMs);
}

bool SimulatorThread::waitForSent(const QByteArray &bytes, int timeoutMs) const
{
    return waitFor([&] { return m_sent.contains(bytes); }, timeoutMs);
}

bool SimulatorThread::waitUntilDrained(int timeoutMs) const
{
    // Bytes that have been read but whose paced arrival time has not yet come are still in
    // m_incoming, so they keep this false.
    return waitFor([&] { return !m_pty.hasUnreadInput() && m_incoming.empty(); }, timeoutMs);
}

void SimulatorThread::keep(qint64 timeUs, TranscriptEntry::Kind kind, const QByteArray &bytes)
{
    // Without keepHistory nothing is recorded: received(), sent() and the transcript stay empty,
    // and waitForSent() never succeeds. Notes go only to the transcript.
    if (!m_options.keepHistory)
        return;
    if (kind == TranscriptEntry::Kind::Received)
        m_received += bytes;
    else if (kind == TranscriptEntry::Kind::Sent)
        m_sent += bytes;
    m_transcript.add(timeUs, kind, bytes);
}

bool SimulatorThread::writeOutputs(QString *error) const
{
    MemoryImage flash;
    MemoryImage eeprom;
    Transcript transcript;
    OutputOptions output;
    {
        // Copies are taken under the lock, and the files are written after it is released, so slow
        // disk writes do not hold up the loop.
        std::lock_guard lock(m_mutex);
        output = m_options.output;
        if (m_target) {
            flash = m_target->flash();
            eeprom = m_target->eeprom();
        }
        transcript = m_transcript;
    }
    const bool hex = output.format == OutputOptions::ImageFormat::IntelHex;
    // Writing stops at the first file that fails, and the files already written stay on disk.
    return writeFile(output.flashPath, hex ? flash.toIntelHex() : flash.bytes(), error)
        && writeFile(output.eepromPath, hex ? eeprom.toIntelHex() : eeprom.bytes(), error)
        && writeFile(output.transcriptPath, transcript.toText(), error);
}

void SimulatorThread::run()
{
    // The lock is held for step() and the notify, and is released only around poll().
    std::unique_lock lock(m_mutex);
    while (!m_stopRequested) {
        bool wantWrite = false;
        const int timeoutMs = step(&wantWrite);
        m_changed.notify_all();

        pollfd fds[2];
        nfds_t count = 0;
        fds[count++] = pollfd{m_wake[0], POLLIN, 0};
        // The master is polled only while a host has the port open, because otherwise it reports a
        // hang-up at once. step() then caps the timeout at HostPollMs to look for a host. POLLOUT
        // is asked for only while a partial write is pending.
        if (m_pty.isOpen() && m_hostOpen)
            fds[count++] = pollfd{m_pty.masterFd(), short(POLLIN | (wantWrite ? POLLOUT : 0)), 0};
        lock.unlock();
        poll(fds, count, timeoutMs);
        if (fds[0].revents & POLLIN) {
            // The whole pipe is drained, so several wake-ups cost one pass.
            char drain[64];
            while (::read(m_wake[0], drain, sizeof drain) > 0) {
            }
        }
        lock.lock();
    }
}

int SimulatorThread::step(bool *wantWrite)
{
    const qint64 now = nowUs();

    if (m_pty.isOpen()) {
        // A host that opened the port is noted before what it wrote, and one
        // that closed it only after what it wrote before closing.
        const bool open = m_pty.hostConnected();
        if (open && !m_hostOpen) {
            m_hostOpen = true;
            m_hostHeld = false;
            m_target->hostOpened(now);
        }
        // Flow-control bytes take effect as soon as they are read. Every other byte is stamped
        // with an arrival time from the pacer and reaches the target only once that time has
        // passed.
        const QByteArray in = m_pty.readAvailable();
        if (!in.isEmpty()) {
            keep(now, TranscriptEntry::Kind::Received, in);
            for (char byte : in) {
                // The host's own flow control: it pauses what the target sends.
                if (byte == Xoff)
                    m_hostHeld = true;
                else if (byte == Xon)
                    m_hostHeld = false;
                else
                    m_incoming.emplace_back(m_pacer.arrival(now), byte);
            }
        }
        if (!open && m_hostOpen) {
            m_hostOpen = false;
            m_hostHeld = false;
            m_target->hostClosed(now);
        }
    }

    // Each byte goes in with its own arrival stamp, not now. The deque keeps their order, so the
    // times the target sees never decrease.
    while (!m_incoming.empty() && m_incoming.front().first <= now) {
        m_target->receive(m_incoming.front().second, m_incoming.front().first);
        m_incoming.pop_front();
    }
    m_target->advance(now);

    for (TargetOutput &output : m_target->takeOutputs()) {
        if (output.kind == TargetOutput::Kind::Send && m_options.answerByteGapUs > 0 && output.bytes.size() > 1) {
            queueByteByByte(std::move(output));
            continue;
        }
        // A Vanish is placed no earlier than the last queued output, so the device disappears only
        // after everything queued before it has gone out.
        const qint64 at = output.kind == TargetOutput::Kind::Send
                              ? m_pacer.departure(output.dueUs, output.bytes.size())
                              : std::max(output.dueUs, m_outgoing.empty() ? 0 : m_outgoing.back().deliverUs);
        m_outgoing.push_back(Pending{at, std::move(output)});
    }
    deliverDue(now, wantWrite);

    // Sleep until the next thing is due.
    qint64 next = -1;
    auto consider = [&next](qint64 t) {
        if (t >= 0 && (next < 0 || t < next))
            next = t;
    };
    if (!m_incoming.empty())
        consider(m_incoming.front().first);
    consider(m_target->nextDeadlineUs());
    // A blocked output, held by the host's XOFF or waiting for a host to open, sets no deadline.
    // An XON read from the terminal or a host found by the short poll ends the wait. While
    // wantWrite is set, POLLOUT wakes the loop instead.
    const bool blocked = !m_outgoing.empty()
                         && ((m_hostOpen && m_hostHeld)
                             || (!m_hostOpen && m_outgoing.front().output.keepUntilHostOpens));
    if (!m_outgoing.empty() && !blocked && !*wantWrite)
        consider(m_outgoing.front().deliverUs);
    int timeoutMs = -1;
    if (next >= 0)
        timeoutMs = int(std::clamp<qint64>((next - now + 999) / 1000, 0, 60000));
    if (m_pty.isOpen() && !m_hostOpen)
        timeoutMs = timeoutMs < 0 ? HostPollMs : std::min(timeoutMs, HostPollMs);
    return timeoutMs;
}

void SimulatorThread::queueByteByByte(TargetOutput output)
{
    // Each byte is a write of its own, so that the host's reads see the
    // answer in pieces however fast it polls.
    qint64 readyUs = output.dueUs;
    for (const char byte : std::as_const(output.bytes)) {
        TargetOutput piece = output;
        piece.bytes = QByteArray(1, byte);
        const qint64 at = m_pacer.departure(readyUs, 1);
        m_outgoing.push_back(Pending{at, std::move(piece)});
        readyUs = at + m_options.answerByteGapUs;
    }
}

void SimulatorThread::deliverDue(qint64 now, bool *wantWrite)
{
    while (!m_outgoing.empty() && m_outgoing.front().deliverUs <= now) {
        Pending &pending = m_outgoing.front();
        // A Vanish closes the terminal and drops both queues, so nothing after it is sent or
        // received.
        if (pending.output.kind == TargetOutput::Kind::Vanish) {
            keep(now, TranscriptEntry::Kind::Note, "the device is gone");
            m_pty.close();
            m_hostOpen = false;
            m_outgoing.clear();
            m_incoming.clear();
            return;
        }
        if (!m_pty.isOpen())
            return;
        if (!m_hostOpen) {
            // A held output blocks everything queued behind it, which keeps the order of what goes
            // out.
            if (pending.output.keepUntilHostOpens)
                return;  // goes out when a host opens the port
            keep(now, TranscriptEntry::Kind::Note,
                             "no host, lost: \"" + escapedText(pending.output.bytes) + '"');
            m_outgoing.pop_front();
            continue;
        }
        // While the host's XOFF holds, nothing is written and the queue waits for an XON.
        if (m_hostHeld)
            return;
        const qint64 n = m_pty.write(pending.output.bytes);
        // On a write error the output is dropped and the next one is tried.
        if (n < 0) {
            keep(now, TranscriptEntry::Kind::Note,
                             "write failed: " + QByteArray(std::strerror(errno)));
            m_outgoing.pop_front();
            continue;
        }
        if (n > 0) {
            const QByteArray written = pending.output.bytes.left(n);
            keep(now, TranscriptEntry::Kind::Sent, written);
        }
        // The unwritten rest stays at the front, and wantWrite makes run() poll for POLLOUT so it
        // goes out as soon as the terminal takes more.
        if (n < pending.output.bytes.size()) {
            pending.output.bytes.remove(0, n);
            *wantWrite = true;
            return;
        }
        m_outgoing.pop_front();
    }
}
