/*
 * The real clocks: steady milliseconds for every Clock unless overridden, and wall seconds for
 * SystemClock.
 */
#include "platform/clock.h"

#include <QDateTime>
#include <chrono>

qint64 Clock::steadyMilliseconds()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

qint64 SystemClock::nowSeconds()
{
    return QDateTime::currentSecsSinceEpoch();
}
