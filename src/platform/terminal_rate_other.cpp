#include <QtGlobal>

#if defined(Q_OS_UNIX) && !defined(Q_OS_LINUX)

#include "platform/terminal_rate.h"

#include <termios.h>

// The BSDs and macOS keep the rate in speed_t as a plain number.
bool applyTerminalSettings(int fd, termios &tio, int rate)
{
    if (::cfsetspeed(&tio, speed_t(rate)) != 0)
        return false;
    return ::tcsetattr(fd, TCSANOW, &tio) == 0;
}

#endif
