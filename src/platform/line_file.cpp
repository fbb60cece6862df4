#include "platform/line_file.h"

#include "platform/failure.h"
#include "platform/file_name.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Every failure of a line file is the file's.
Failure fileFailure(const QString &reason)
{
    return Failure(Failure::Cause::File, reason);
}

} // namespace

void LineFile::open(const QString &path)
{
    close();
    if (path.isEmpty())
        throw fileFailure(QStringLiteral("no file name given"));
    // The name's own bytes, not Qt's UTF-8 of it: a name that is not UTF-8
    // names its file too.
    struct stat info = {};
    if (::stat(fileNameBytes(path).constData(), &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            throw fileFailure(QStringLiteral("%1: the file does not exist").arg(path));
        throw fileFailure(QStringLiteral("%1: cannot open: %2").arg(path, qt_error_string(errno)));
    }
    if (S_ISDIR(info.st_mode))
        throw fileFailure(QStringLiteral("%1: it is a folder").arg(path));
    if (!S_ISREG(info.st_mode))
        throw fileFailure(QStringLiteral("%1: it is not a regular file").arg(path));
    const int fd = openFileName(path, O_RDONLY);
    if (fd < 0)
        throw fileFailure(QStringLiteral("%1: cannot open: %2").arg(path, qt_error_string(errno)));
    // Unbuffered: the lines are read from the descriptor (see fill).
    if (!m_file.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw fileFailure(QStringLiteral("%1: cannot open: %2").arg(path, m_file.errorString()));
    }
    m_path = path;
    m_buffer.clear();
    m_position = 0;
    m_endSeen = false;
    m_lineNumber = 0;
}

void LineFile::openCopy(const QString &path, const QByteArray &content)
{
    close();
    m_path = path;
    m_buffer = content;
    m_endSeen = true;
    m_copy = true;
}

QByteArray LineFile::content()
{
    const qsizetype position = m_position;
    m_position = m_buffer.size();
    while (fill())
        m_position = m_buffer.size();
    m_position = position;
    return m_buffer;
}

void LineFile::close()
{
    if (m_file.isOpen())
        m_file.close();
    m_copy = false;
    m_buffer.clear();
    m_position = 0;
    m_endSeen = false;
    m_lineNumber = 0;
}

void LineFile::fail(const QString &what) const
{
    throw fileFailure(QStringLiteral("%1: %2").arg(m_path, what));
}

// Makes sure that unread bytes are in the buffer; false at the end of the file.
bool LineFile::fill()
{
    if (m_position < m_buffer.size())
        return true;
    if (!isOpen())
        fail(QStringLiteral("the file is not open"));
    if (m_endSeen)
        return false;
    const qsizetype kept = m_buffer.size();
    if (kept >= MaxKeptBytes)
        fail(QStringLiteral("larger than %1 MiB; this is not a firmware or settings file").arg(MaxKeptBytes >> 20));
    m_buffer.resize(kept + ChunkSize);
    // Read from the descriptor itself: the system's reason for a failed read
    // is then at hand (errno), where a file object may only say "Unknown
    // error".
    ssize_t got = 0;
    do {
        got = ::read(m_file.handle(), m_buffer.data() + kept, std::size_t(ChunkSize));
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        const int error = errno;
        m_buffer.resize(kept);
        fail(QStringLiteral("cannot read: %1").arg(qt_error_string(error)));
    }
    m_buffer.resize(kept + got);
    m_endSeen = got == 0;
    return got > 0;
}

bool LineFile::atEnd()
{
    return !fill();
}

QByteArray LineFile::readLine()
{
    QByteArray line;
    while (fill()) {
        const char *begin = m_buffer.constData() + m_position;
        const char *end = m_buffer.constData() + m_buffer.size();
        const char *stop = begin;
        while (stop != end && *stop != '\r' && *stop != '\n')
            ++stop;
        line.append(begin, stop - begin);
        m_position += stop - begin;
        if (line.size() > MaxLineLength)
            fail(QStringLiteral("line %1 is longer than %2 bytes; this is not a text file")
                     .arg(m_lineNumber + 1)
                     .arg(MaxLineLength));
        if (stop == end)
            continue;
        const char terminator = *stop;
        ++m_position;
        // A carriage return may be followed by its line feed, even across the
        // end of a chunk.
        if (terminator == '\r' && fill() && m_buffer[m_position] == '\n')
            ++m_position;
        break;
    }
    ++m_lineNumber;
    return line;
}

void LineFile::rewind()
{
    if (!isOpen())
        fail(QStringLiteral("the file is not open"));
    m_position = 0;
    m_lineNumber = 0;
}
