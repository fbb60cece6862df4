#include "platform/output_file.h"

#include "platform/file_name.h"
#include "platform/write_bound.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemReason(int error)
{
    if (error == ETIMEDOUT)
        return QStringLiteral("no process read it before the run's time was up");
    return qt_error_string(error);
}

// How long the opening of a FIFO waits for a process to read it, when the run
// has no time bound of its own: the reader of a log is often started a moment
// after the program, but one that never comes must not hold the run for ever.
constexpr auto FifoReaderWait = std::chrono::seconds(10);
constexpr auto FifoReaderPoll = std::chrono::milliseconds(50);

bool isFifo(const QString &name)
{
    struct stat info = {};
    return ::stat(fileNameBytes(name).constData(), &info) == 0 && S_ISFIFO(info.st_mode);
}

// open(2) without ever blocking: a FIFO opened for writing would otherwise
// block until a process opens it for reading, out of reach of any time
// bound. Such a FIFO is tried again now and then, until a reader comes or
// the wait above (or the run's bound, when sooner) has passed.
int openWithoutBlocking(const QString &name, int flags, int *error)
{
    const auto start = WriteBound::Clock::now();
    auto giveUp = start + FifoReaderWait;
    if (const auto bound = WriteBound::giveUpAt(); bound && *bound < giveUp)
        giveUp = *bound;
    for (;;) {
        const int fd = openFileName(name, flags | O_NONBLOCK);
        if (fd >= 0 || errno != ENXIO) {
            *error = errno;
            return fd;
        }
        // ENXIO: a FIFO that no process has open for reading (or a device
        // file without its device, which no wait brings).
        if (!isFifo(name) || WriteBound::Clock::now() >= giveUp) {
            *error = ENXIO;
            return -1;
        }
        ::usleep(useconds_t(std::chrono::microseconds(FifoReaderPoll).count()));
    }
}

// Several runs may append to one log at once (one process per board, or
// stations sharing a file): a piece is written and, should it fail, cut back
// under the lock, so that the cut never takes another run's record with it.
class AppendLock
{
public:
    AppendLock(int fd, OutputFile::Mode mode)
        : m_fd(fd)
    {
        struct stat info = {};
        m_held = mode == OutputFile::Mode::Append && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)
            && ::flock(fd, LOCK_EX) == 0;
    }
    ~AppendLock()
    {
        if (m_held)
            ::flock(m_fd, LOCK_UN);
    }
    AppendLock(const AppendLock &) = delete;
    AppendLock &operator=(const AppendLock &) = delete;

private:
    int m_fd;
    bool m_held = false;
};

} // namespace

OutputFile::~OutputFile()
{
    close();
}

bool OutputFile::open(const QString &name, Mode mode, QString *reason)
{
    close();
    const int flags = O_WRONLY | O_CREAT | (mode == Mode::Append ? O_APPEND : O_TRUNC);
    int error = 0;
    // The descriptor stays in non-blocking mode: a write to a FIFO or a
    // terminal whose reader is behind waits within the run's bound
    // (write_bound.h) rather than in write(2). A regular file ignores it.
    m_fd = openWithoutBlocking(name, flags, &error);
    if (m_fd < 0) {
        *reason = error == ENXIO && isFifo(name) ? QStringLiteral("it is a FIFO that no process opened for reading")
                                                 : systemReason(error);
        return false;
    }
    m_name = name;
    m_mode = mode;
    return true;
}

void OutputFile::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

bool OutputFile::writeWhole(const QByteArray &bytes, QString *reason)
{
    if (m_fd < 0) {
        *reason = QStringLiteral("the file is not open");
        return false;
    }
    const AppendLock lock(m_fd, m_mode);
    // Where the piece begins; a pipe or a terminal has no length to go back to.
    const off_t start = ::lseek(m_fd, 0, SEEK_END);
    int error = 0;
    const qsizetype done = WriteBound::writeAll(m_fd, bytes.constData(), bytes.size(), &error);
    if (error == 0)
        return true;
    *reason = systemReason(error);
    if (done > 0 && start >= 0 && ::ftruncate(m_fd, start) != 0)
        *reason += QStringLiteral("; the part written could not be taken back: ") + systemReason(errno);
    return false;
}
