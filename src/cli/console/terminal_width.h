#pragma once

// The columns of the terminal on fd, asked afresh (the window may have been
// resized); else the COLUMNS the shell exported; else 80.
int terminalColumns(int fd);
