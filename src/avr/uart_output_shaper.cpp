/*
 * Turns the timed bytes a UART sends into the pieces a host would read. add either queues each
 * byte as its own piece, spaced by the byte gap, or gathers bytes until the FIFO trigger level or
 * four quiet character times close the piece. takeDue hands out the pieces whose time has come,
 * and nextDueUs tells the caller when to ask again.
 */
#include "avr/uart_output_shaper.h"

#include <algorithm>

namespace {

constexpr qsizetype FifoTriggerLevel = 14;
constexpr int QuietCharacters = 4;

} // namespace

UartOutputShaper::UartOutputShaper(int baudRate, qint64 byteGapUs)
    : m_characterUs(10'000'000 / std::max(baudRate, 1)),
      m_byteGapUs(byteGapUs)
{
}

void UartOutputShaper::closeGathering()
{
    if (m_gathering.isEmpty())
        return;
    m_ready.push_back(Piece{m_lastByteUs + QuietCharacters * m_characterUs, m_gathering});
    m_gathering.clear();
}

void UartOutputShaper::add(char byte, qint64 timeUs)
{
    if (m_byteGapUs >= 0) {
        // A byte is never due before it left, nor less than the gap after the byte before it.
        const qint64 due = std::max(timeUs, m_lastDueUs + m_byteGapUs);
        m_lastDueUs = due;
        m_ready.push_back(Piece{due, QByteArray(1, byte)});
        return;
    }
    if (!m_gathering.isEmpty() && timeUs - m_lastByteUs >= QuietCharacters * m_characterUs)
        closeGathering();
    m_gathering.append(byte);
    m_lastByteUs = timeUs;
    if (m_gathering.size() >= FifoTriggerLevel) {
        m_ready.push_back(Piece{timeUs, m_gathering});
        m_gathering.clear();
    }
}

std::deque<UartOutputShaper::Piece> UartOutputShaper::takeDue(qint64 nowUs)
{
    if (!m_gathering.isEmpty() && nowUs >= m_lastByteUs + QuietCharacters * m_characterUs)
        closeGathering();
    std::deque<Piece> due;
    while (!m_ready.empty() && m_ready.front().dueUs <= nowUs) {
        due.push_back(std::move(m_ready.front()));
        m_ready.pop_front();
    }
    return due;
}

qint64 UartOutputShaper::nextDueUs() const
{
    if (!m_ready.empty())
        return m_ready.front().dueUs;
    if (!m_gathering.isEmpty())
        return m_lastByteUs + QuietCharacters * m_characterUs;
    return -1;
}
