#include "platform/write_bound.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <poll.h>
#include <unistd.h>

namespace WriteBound {

namespace {

// Nanoseconds since the clock's epoch; 0 when there is no bound. Atomic, for
// the bound is set by the thread that keeps the run's time.
std::atomic<Clock::rep> s_giveUpAt{0};

// Whether write(2) of size bytes to a pipe or a terminal that poll(2) called
// writable can still block: a pipe that has room takes a whole page at once,
// and the kernel only splits a larger write, after waiting.
constexpr qsizetype SafeChunk = PIPE_BUF;

} // namespace

void set(std::optional<Clock::time_point> at)
{
    s_giveUpAt.store(at ? at->time_since_epoch().count() : 0);
}

std::optional<Clock::time_point> giveUpAt()
{
    const Clock::rep at = s_giveUpAt.load();
    if (at == 0)
        return std::nullopt;
    return Clock::time_point(Clock::duration(at));
}

bool waitWritable(int fd)
{
    for (;;) {
        const std::optional<Clock::time_point> bound = giveUpAt();
        int waitMs = -1;
        if (bound) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*bound - Clock::now()).count();
            waitMs = int(std::clamp<qint64>(left, 0, INT_MAX));
        }
        pollfd descriptor{fd, POLLOUT, 0};
        const int ready = ::poll(&descriptor, 1, waitMs);
        if (ready > 0)
            return true; // writable, or an error the write itself reports
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return true; // poll cannot tell; the write will
        if (bound && waitMs != 0 && Clock::now() < *bound)
            continue; // woken a little early
        return false;
    }
}

qsizetype writeAll(int fd, const char *data, qsizetype size, int *error)
{
    qsizetype done = 0;
    const bool bounded = giveUpAt().has_value();
    while (done < size) {
        if (bounded && !waitWritable(fd)) {
            *error = ETIMEDOUT;
            return done;
        }
        const qsizetype chunk = bounded ? qMin(size - done, SafeChunk) : size - done;
        const ssize_t n = ::write(fd, data + done, size_t(chunk));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // A descriptor in non-blocking mode whose reader is behind.
            if (!waitWritable(fd)) {
                *error = ETIMEDOUT;
                return done;
            }
            continue;
        }
        if (n < 0) {
            *error = errno;
            return done;
        }
        if (n == 0) { // nothing taken and no reason given: the device is full
            *error = ENOSPC;
            return done;
        }
        done += n;
    }
    return done;
}

} // namespace WriteBound
