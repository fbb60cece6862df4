#include "avr/serial_bridge.h"

#include "sim/escaped_text.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace {

// The chip is run in slices of at most this much real time while the line is
// quiet; bytes leave for the host at the end of a slice at the earliest.
constexpr qint64 SliceUs = 1000;
// While bytes cross the line, and for a while after (an answer may follow a
// page write), the slices are two character times long, so that an answer
// is seen before the host's UART would hand it on (four character times
// after its last byte) and reaches the host when it would on the wire.
constexpr qint64 ActiveWindowUs = 20000;
constexpr qint64 ShortestSliceUs = 20;
// How far the chip may run ahead of the clock while a piece waits.
constexpr qint64 MostAheadUs = 5000;

} // namespace

SerialBridge::SerialBridge(AvrChip *chip, int baudRate, const BridgeOptions &options)
    : m_chip(chip),
      m_options(options),
      m_shaper(baudRate, options.byteGapUs),
      m_characterUs(10'000'000 / std::max(baudRate, 1))
{
}

bool SerialBridge::open(QString *error)
{
    if (!m_pty.open(error))
        return false;
    if (!m_options.tracePath.isEmpty()) {
        m_trace.setFileName(m_options.tracePath);
        if (!m_trace.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
            *error = QStringLiteral("cannot write %1: %2").arg(m_options.tracePath, m_trace.errorString());
            return false;
        }
    }
    m_chip->onTransmit = [this](uint8_t byte, uint64_t cycle) {
        // The UART starts sending when it takes the byte; the byte has
        // arrived a character time later.
        const qint64 arrivalUs = cycleUs(cycle) + m_characterUs;
        m_lastActivityUs = arrivalUs;
        m_shaper.add(char(byte), arrivalUs);
        if (m_options.console) {
            std::fputc(byte, m_options.console);
        }
    };
    return true;
}

qint64 SerialBridge::nowUs() const
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - m_origin)
        .count();
}

uint64_t SerialBridge::cycleAt(qint64 timeUs) const
{
    return m_cycleOffset + uint64_t(timeUs) * m_chip->frequency() / 1000000;
}

qint64 SerialBridge::cycleUs(uint64_t cycle) const
{
    return qint64((cycle - m_cycleOffset) * 1000000 / m_chip->frequency());
}

void SerialBridge::note(qint64 timeUs, const char *what, const QByteArray &bytes)
{
    if (!m_trace.isOpen())
        return;
    QByteArray line = QByteArray::number(double(timeUs) / 1e6, 'f', 6) + ' ' + what;
    if (!bytes.isEmpty())
        line += " \"" + escapedText(bytes) + '"';
    m_trace.write(line + '\n');
}

void SerialBridge::resetChip(qint64 timeUs, const char *why)
{
    note(timeUs, why);
    m_chip->reset(AvrChip::ResetCause::External);
}

void SerialBridge::deliver(qint64 now)
{
    for (UartOutputShaper::Piece &piece : m_shaper.takeDue(now)) {
        if (!m_hostOpen) {
            note(piece.dueUs, "chip>lost", piece.bytes);  // no one listens on the line
            continue;
        }
        note(piece.dueUs, "chip>host", piece.bytes);
        m_unwritten += piece.bytes;
    }
    if (m_unwritten.isEmpty() || !m_hostOpen)
        return;
    const qint64 written = m_pty.write(m_unwritten);
    if (written < 0) {
        // The host closed the port in between: what was on the way is lost.
        m_unwritten.clear();
        return;
    }
    m_unwritten.remove(0, written);
}

bool SerialBridge::run(int signalFd, QString *error)
{
    m_origin = std::chrono::steady_clock::now();
    m_cycleOffset = m_chip->cycle();
    for (;;) {
        const qint64 now = nowUs();
        if (!m_chip->runUntil(cycleAt(now))) {
            *error = QStringLiteral("the chip has %1").arg(m_chip->stateText());
            return false;
        }
        if (m_options.console)
            std::fflush(m_options.console);

        const bool hostOpen = m_pty.hostConnected();
        if (hostOpen != m_hostOpen) {
            m_hostOpen = hostOpen;
            note(now, hostOpen ? "host opened the port" : "host closed the port");
            m_unwritten.clear();
            m_resetAtUs = hostOpen && m_options.resetAfterOpenS >= 0
                              ? now + qint64(m_options.resetAfterOpenS * 1e6)
                              : -1;
        }
        if (m_resetAtUs >= 0 && now >= m_resetAtUs) {
            m_resetAtUs = -1;
            resetChip(now, "reset (timed)");
        }
        deliver(now);
        if (m_hostOpen) {
            const QByteArray bytes = m_pty.readAvailable();
            if (!bytes.isEmpty()) {
                note(now, "host>chip", bytes);
                m_chip->receive(bytes);
                m_lastActivityUs = now;
            }
        }

        // Sleep until the next slice, the next piece due, or something to
        // read; without a host the master reports a hang-up at once, so it
        // is not watched then.
        const bool active = m_chip->receiving() || nowUs() - m_lastActivityUs < ActiveWindowUs;
        qint64 waitUs = active ? std::clamp<qint64>(2 * m_characterUs, ShortestSliceUs, SliceUs) : SliceUs;
        qint64 nextDue = m_shaper.nextDueUs();
        if (nextDue > nowUs() && !m_chip->receiving()) {
            // A piece waits for the line to stay quiet. The chip runs up to
            // the moment it is due, ahead of the clock, so that the piece
            // goes when it is due, not once the chip has caught up with the
            // clock after the wait. A host byte arriving meanwhile reaches
            // the chip that much late; with an answer awaited, none comes.
            const qint64 until = std::min(nextDue, nowUs() + MostAheadUs);
            if (!m_chip->runUntil(cycleAt(until))) {
                *error = QStringLiteral("the chip has %1").arg(m_chip->stateText());
                return false;
            }
            nextDue = m_shaper.nextDueUs();
            // The chip has been run past the moment: nothing to find out
            // before it.
            if (nextDue >= 0 && nextDue <= until)
                waitUs = std::max(waitUs, nextDue - nowUs());
        }
        if (nextDue >= 0)
            waitUs = std::clamp<qint64>(nextDue - nowUs(), 0, waitUs);
        pollfd fds[2] = {{signalFd, POLLIN, 0}, {m_pty.masterFd(), POLLIN, 0}};
        const timespec timeout{0, long(waitUs * 1000)};
        if (ppoll(fds, m_hostOpen ? 2 : 1, &timeout, nullptr) < 0 && errno != EINTR) {
            *error = QStringLiteral("cannot wait for the line");
            return false;
        }
        if (fds[0].revents & POLLIN) {
            signalfd_siginfo info{};
            if (::read(signalFd, &info, sizeof info) == ssize_t(sizeof info)) {
                if (info.ssi_signo == SIGUSR1)
                    resetChip(nowUs(), "reset (SIGUSR1)");
                else
                    return true;
            }
        }
    }
}
