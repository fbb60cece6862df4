#pragma once

#include <sys/ioctl.h>
#include <termios.h>

// The kernel's termios2 (Linux), which carries the exact rate even where it is
// not one of the B-constants (14400, 56000). glibc's termios hides it, and
// the kernel's header clashes with glibc's, so the layout is written out here.
struct KernelTermios2
{
    tcflag_t c_iflag;
    tcflag_t c_oflag;
    tcflag_t c_cflag;
    tcflag_t c_lflag;
    cc_t c_line;
    cc_t c_cc[19];
    speed_t c_ispeed;
    speed_t c_ospeed;
};

inline constexpr unsigned long GetKernelTermios2 = _IOR('T', 0x2A, KernelTermios2);
inline constexpr unsigned long SetKernelTermios2 = _IOW('T', 0x2B, KernelTermios2);
