#include "platform/output_file.h"

#include "platform/file_name.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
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
    m_fd = openFileName(name, flags);
    if (m_fd < 0) {
        *reason = systemReason(errno);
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
    qsizetype done = 0;
    int error = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = errno;
            break;
        }
        if (n == 0) { // nothing taken and no reason given: the device is full
            error = ENOSPC;
            break;
        }
        done += n;
    }
    if (error == 0)
        return true;
    *reason = systemReason(error);
    if (done > 0 && start >= 0 && ::ftruncate(m_fd, start) != 0)
        *reason += QStringLiteral("; the part written could not be taken back: ") + systemReason(errno);
    return false;
}
