#pragma once

#include "download/download_run.h"

#include <QString>

// The exit status of tarnwick-cli. Each way a download can end has its own
// code, so that a script or a makefile can tell them apart without reading the
// messages.
namespace ExitCode {

inline constexpr int Success = 0;              // the bootloader reported the last file complete without errors
inline constexpr int BootloaderErrors = 1;     // ... complete with errors
inline constexpr int NoAnswerAtEnd = 2;        // no end answer after the last line
inline constexpr int NoBootloaderResponse = 3; // the handshake got no ready answer
inline constexpr int EepromRefused = 4;        // the bootloader is too old to write EEPROM
inline constexpr int PortError = 5;            // the port could not be set up, opened or closed; the device failed
inline constexpr int FileError = 6;            // a file could not be opened or read; another failure while sending
inline constexpr int Stopped = 7;              // "no" to a question, or --on-error stop
inline constexpr int Interrupted = 8;          // Ctrl-C, SIGTERM or SIGHUP
inline constexpr int TimedOut = 9;             // --timeout passed
inline constexpr int NotRecorded = 10;         // flashed, but the record store did not take its record
inline constexpr int BoardLost = 70;           // a board's download process ended abnormally
inline constexpr int UsageError = 64;          // bad options, or nothing to send

} // namespace ExitCode

// cause: what the failure that ended the run was found to be caused by. A
// device that fails while a file is being sent (an adapter unplugged) is a
// port error whatever the phase, so that a station does not blame the file.
int exitCodeFor(DownloadOutcome outcome, Failure::Cause cause = Failure::Cause::Other);

// The status of a run whose record (--log) or transcript (--trace) could not
// be kept whole: a download that succeeded ends as a file error, so that a
// station does not count an unrecorded board as done; a download that failed
// keeps its own status, which says more about the board.
int recordLostStatus(int status);

// The table of exit codes, as --help and the manual print it.
QString exitCodeTable();
