#pragma once

#include <QtGlobal>
#include <chrono>
#include <optional>

// How long a write to a pipe, a FIFO or a terminal may wait for its reader.
// Without a bound a write waits as long as the reader takes, as write(2)
// does. A run that must end by a given time (the command line's --timeout)
// sets the moment after which no write waits any more: a write that the
// reader does not take by then gives up, the bytes are dropped, and the run
// goes on to its end (and writes its record where that can still be written)
// instead of hanging on a reader that never comes back.
//
// One bound for the whole process: every output stream of a run obeys the
// run's time.
namespace WriteBound {

using Clock = std::chrono::steady_clock;

// From now on writes wait at most until giveUpAt; nullopt lifts the bound.
void set(std::optional<Clock::time_point> giveUpAt);
std::optional<Clock::time_point> giveUpAt();

// Waits until fd can take bytes, or the bound passes: false then. A file
// that never makes its writer wait (a regular file) is ready at once.
bool waitWritable(int fd);

// Writes every byte, waiting (as above) whenever the reader is behind,
// also on a descriptor in non-blocking mode. The number of bytes written;
// *error is set to errno, or to ETIMEDOUT when the bound passed, when fewer
// than size could be written.
qsizetype writeAll(int fd, const char *data, qsizetype size, int *error);

} // namespace WriteBound
