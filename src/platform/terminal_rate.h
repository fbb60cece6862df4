#pragma once

struct termios;

// Puts the line rate into the terminal settings tio of the open terminal fd
// and applies them: a standard rate through its B-constant, any other where
// the system can (Linux: the kernel's termios2 with BOTHER). False, errno
// set, when the terminal refuses.
bool applyTerminalSettings(int fd, termios &tio, int rate);
