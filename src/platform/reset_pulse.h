#pragma once

#include <QString>
#include <functional>

class SerialLink;

// A pulse on a modem control line to reset a target wired for it: the line
// rests released (inverted: asserted) for ms, is asserted (inverted:
// released) for ms, and rests again.
struct ResetPulse
{
    enum class Line { None, Dtr, Rts, DtrInverted, RtsInverted };

    Line line = Line::None;
    int ms = 100;
};

// Sends the pulse over the open link, pausing through pause(ms). Returns what
// was done in words, empty for none; throws Failure naming the device (as
// shownAs) when it has no such line.
QString sendResetPulse(SerialLink &link, const ResetPulse &pulse, const std::function<void(int ms)> &pause,
                       const QString &shownAs);
