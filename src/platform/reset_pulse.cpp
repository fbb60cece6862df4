/*
 * Drives one reset pulse on a modem line of an open SerialLink. The line goes through three
 * levels, with the caller's pause between them. The function returns a line of text for the port's
 * notes. If the device lacks the line, it throws a Device failure that names shownAs.
 */
#include "platform/reset_pulse.h"

#include "platform/failure.h"
#include "platform/serial_link.h"

#include <iterator>

QString sendResetPulse(SerialLink &link, const ResetPulse &pulse, const std::function<void(int ms)> &pause,
                       const QString &shownAs)
{
    using Line = ResetPulse::Line;
    if (pulse.line == Line::None)
        return {};
    const bool dtr = pulse.line == Line::Dtr || pulse.line == Line::DtrInverted;
    // For example, DtrInverted at 50 ms asserts DTR, waits 50, releases it, waits 50, asserts it
    // again, and reports "reset: DTR released for 50 ms".
    const bool inverted = pulse.line == Line::DtrInverted || pulse.line == Line::RtsInverted;
    const SerialLink::ModemLine line = dtr ? SerialLink::ModemLine::Dtr : SerialLink::ModemLine::Rts;
    const QString name = dtr ? QStringLiteral("DTR") : QStringLiteral("RTS");
    // Resting level first, so that the pulse has an edge even when the
    // opening already asserted the line.
    const bool steps[] = {inverted, !inverted, inverted};
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        if (!link.setModemLine(line, steps[i]))
            throw Failure(Failure::Cause::Device,
                          QStringLiteral("%1: the device has no %2 line to reset the target with").arg(shownAs, name));
        // There are two pauses for three steps: none follows the last resting level, so the call
        // returns once the line rests.
        if (i + 1 < std::size(steps))
            pause(pulse.ms);
    }
    return QStringLiteral("reset: %1 %2 for %3 ms")
        .arg(name, inverted ? QStringLiteral("released") : QStringLiteral("asserted"))
        .arg(pulse.ms);
}
