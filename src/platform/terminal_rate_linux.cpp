/*
 * Sets a terminal's line rate on Linux. A rate with a B-constant goes through cfsetispeed,
 * cfsetospeed and tcsetattr. Any other rate is applied in two steps: tcsetattr applies the rest of
 * the settings, then the kernel's termios2 is read, given the rate as a number, and written back
 * by ioctl.
 */
#include <QtGlobal>

#ifdef Q_OS_LINUX

#include "platform/kernel_termios2.h"
#include "platform/terminal_rate.h"

#include <cerrno>
#include <sys/ioctl.h>
#include <termios.h>

namespace {

// Put in c_cflag's rate bits, this makes the kernel read the rate from c_ospeed, and, when
// shifted, from c_ispeed.
constexpr tcflag_t RateAsNumber = 0010000; // BOTHER
// Where the input rate sits in c_cflag (IBSHIFT).
constexpr int InputRateShift = 16;

// B0 means no constant fits, so 0 and any unlisted rate, such as 250000, take the termios2 path.
speed_t standardRate(int rate)
{
    switch (rate) {
    case 50: return B50;
    case 75: return B75;
    case 110: return B110;
    case 134: return B134;
    case 150: return B150;
    case 200: return B200;
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 1800: return B1800;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    case 460800: return B460800;
    case 921600: return B921600;
    default: return B0;
    }
}

} // namespace

bool applyTerminalSettings(int fd, termios &tio, int rate)
{
    const speed_t standard = standardRate(rate);
    if (standard != B0) {
        ::cfsetispeed(&tio, standard);
        ::cfsetospeed(&tio, standard);
        return ::tcsetattr(fd, TCSANOW, &tio) == 0;
    }
    // The framing first through glibc, then the rate as a number.
    if (::tcsetattr(fd, TCSANOW, &tio) != 0)
        return false;
    KernelTermios2 kernel;
    if (::ioctl(fd, GetKernelTermios2, &kernel) != 0)
        return false;
    // Clears both rate fields before setting the numeric marker in each; for 250000, both speeds
    // then hold 250000.
    kernel.c_cflag &= ~tcflag_t(CBAUD | (CBAUD << InputRateShift));
    kernel.c_cflag |= RateAsNumber | (RateAsNumber << InputRateShift);
    kernel.c_ispeed = speed_t(rate);
    kernel.c_ospeed = speed_t(rate);
    return ::ioctl(fd, SetKernelTermios2, &kernel) == 0;
}

#endif
