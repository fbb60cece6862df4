#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <deque>
#include <limits>

// How the bytes a UART sends reach the host in pieces. A PC's UART (a 16550)
// hands received bytes on when 14 have gathered or when the line has been
// quiet for four character times; a USB CDC device or an adapter with a short
// latency may hand them on one by one. Times are in microseconds.
class UartOutputShaper
{
public:
    struct Piece
    {
        qint64 dueUs = 0;
        QByteArray bytes;
    };

    // byteGapUs < 0: pieces as a 16550 FIFO forms them. byteGapUs >= 0: every
    // byte alone, at least byteGapUs after the one before.
    UartOutputShaper(int baudRate, qint64 byteGapUs);

    // A byte that has left the UART at timeUs (times never decrease).
    void add(char byte, qint64 timeUs);
    // The pieces due by nowUs, in order.
    std::deque<Piece> takeDue(qint64 nowUs);
    // When the next piece is due; -1 when none is waiting.
    qint64 nextDueUs() const;

private:
    void closeGathering();

    qint64 m_characterUs;
    qint64 m_byteGapUs;
    std::deque<Piece> m_ready;
    QByteArray m_gathering;
    qint64 m_lastByteUs = 0;
    qint64 m_lastDueUs = std::numeric_limits<qint64>::min() / 2;
};
