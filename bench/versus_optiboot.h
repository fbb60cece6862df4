#pragma once

class QTextStream;

// Flashes the same application into the emulated ATmega328P with
// tarnwick-cli and our bootloader (115200 baud with the file's 16-byte
// records and with 255-byte records, and the fast bootloader at 1000000
// baud) and with avrdude and optiboot at 115200 baud, the rows interleaved
// round by round, and prints the medians as a Markdown table: each data
// phase in s/KiB, its ratio to its own wire time and to optiboot's, and the
// whole command's wall time. Every run's flash is checked against the file.
// The chip holds an earlier application that every page must erase, or with
// blankChip nothing.
//
// Returns the process's exit status: 0 when every run went through, 1 when
// one failed (what it said is printed), 77 when the comparison cannot run
// here (no avrdude, no optiboot, no emulator), said why.
int compareWithOptiboot(QTextStream &out, int rounds, bool blankChip);
