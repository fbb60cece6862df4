#pragma once

#include <QtGlobal>

// The clocks a download's waits use: the date-and-time clock, read with a
// resolution of one second and compared by the difference in whole seconds,
// and a steady millisecond clock for waits shorter than a second.
class Clock
{
public:
    virtual ~Clock() = default;
    // Seconds since some fixed origin, whole seconds only.
    virtual qint64 nowSeconds() = 0;
    // Milliseconds since some fixed origin on a clock that never jumps. Real
    // time unless a test clock says otherwise.
    virtual qint64 steadyMilliseconds();
};

class SystemClock : public Clock
{
public:
    qint64 nowSeconds() override;
};
