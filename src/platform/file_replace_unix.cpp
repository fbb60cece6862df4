#include <QtGlobal>

#ifdef Q_OS_UNIX

#include "platform/file_replace.h"

#include "platform/failure.h"
#include "platform/file_name.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

[[noreturn]] void fail(int error)
{
    throw Failure(qt_error_string(error));
}

// The file a chain of links ends at; the path itself when it is no link. The
// link stays: only the file it names is replaced. Read through the name's own
// bytes, so that a name that is not UTF-8 is followed, not mistaken.
QString followLinks(const QString &path)
{
    // As many links in a row as the kernel follows before it gives up.
    constexpr int MostLinks = 40;
    QString current = QFileInfo(path).absoluteFilePath();
    for (int links = 0;; ++links) {
        const QByteArray bytes = fileNameBytes(current);
        struct stat status {};
        if (::lstat(bytes.constData(), &status) != 0 || !S_ISLNK(status.st_mode))
            return current;
        if (links == MostLinks)
            fail(ELOOP);
        QByteArray target(PATH_MAX, Qt::Uninitialized);
        const ssize_t length = ::readlink(bytes.constData(), target.data(), target.size());
        if (length < 0)
            fail(errno);
        target.truncate(length);
        const QString next = fileNameFromBytes(target);
        // A relative target counts from the link's folder.
        current = QDir::cleanPath(QDir(QFileInfo(current).absolutePath()).absoluteFilePath(next));
    }
}

// Some file systems keep no data of their own to flush (a pipe-like FUSE
// file system answers fsync with "not supported"): nothing could be lost.
bool syncUnsupported(int error)
{
    return error == EINVAL || error == ENOTSUP || error == EOPNOTSUPP || error == ENOSYS;
}

bool notKept(int error)
{
    return error == EPERM || error == ENOTSUP || error == EOPNOTSUPP;
}

// The new file beside the old one, until it has taken the old one's place.
class NewFile
{
public:
    explicit NewFile(const QString &finalPath)
    {
        // The permissions a new file of this user gets (0666 less the umask);
        // the file names are tried until one is free, as mkstemp would.
        constexpr int Tries = 100;
        for (int i = 0; i < Tries && m_fd < 0; ++i) {
            const QString suffix = QString::number(QRandomGenerator::global()->generate() % 0x1000000, 16);
            m_path = fileNameBytes(finalPath + u'.' + suffix.rightJustified(6, u'0'));
            m_fd = ::open(m_path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (m_fd < 0 && errno != EEXIST)
                failToCreate(errno);
        }
        if (m_fd < 0)
            failToCreate(EEXIST);
    }

    NewFile(const NewFile &) = delete;
    NewFile &operator=(const NewFile &) = delete;

    ~NewFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (!m_renamed)
            ::unlink(m_path.constData());
    }

    // The replaced file's permissions and, when root saves another user's
    // file, its owner: saving must not make a file readable to others that
    // was private, nor take it from its owner.
    // A file system that keeps no owners or modes (FAT) refuses both; its
    // files have none to keep.
    void takeOverFrom(const struct stat &old)
    {
        if (geteuid() == 0 && (old.st_uid != geteuid() || old.st_gid != getegid())
            && ::fchown(m_fd, old.st_uid, old.st_gid) != 0 && !notKept(errno))
            fail(errno);
        if (::fchmod(m_fd, old.st_mode & 07777) != 0 && !notKept(errno))
            fail(errno);
    }

    void write(const QByteArray &content)
    {
        // A write may take only part of the bytes (the disk fills up half-way,
        // a signal arrives); the rest is written until the system refuses.
        const char *next = content.constData();
        qsizetype left = content.size();
        while (left > 0) {
            const ssize_t written = ::write(m_fd, next, size_t(left));
            if (written < 0 && errno == EINTR)
                continue;
            if (written < 0)
                fail(errno);
            if (written == 0)
                fail(ENOSPC);
            next += written;
            left -= written;
        }
    }

    // A write error of a file system that writes late (NFS, a disk that
    // fails) shows only here.
    void syncAndClose()
    {
        if (::fsync(m_fd) != 0 && !syncUnsupported(errno))
            fail(errno);
        const int fd = m_fd;
        m_fd = -1;
        // On Linux the descriptor is gone even when close is interrupted.
        if (::close(fd) != 0 && errno != EINTR)
            fail(errno);
    }

    void renameTo(const QString &finalPath)
    {
        if (::rename(m_path.constData(), fileNameBytes(finalPath).constData()) != 0)
            fail(errno);
        m_renamed = true;
    }

private:
    // The new content goes into a new file first: the reason alone ("No such
    // file or directory" for a file in /proc) would speak of the file the
    // user named, which may well exist.
    [[noreturn]] void failToCreate(int error) const
    {
        throw Failure(Failure::Cause::File, QStringLiteral("cannot create the new file %1 beside it: %2")
                                                .arg(fileNameFromBytes(m_path), qt_error_string(error)));
    }

    QByteArray m_path;
    int m_fd = -1;
    bool m_renamed = false;
};

// The rename is part of the folder: until the folder reaches the disk, a
// power cut may bring back the old file, or no file at all.
void syncFolder(const QString &folder)
{
    const int fd = ::open(fileNameBytes(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder the user may write but not read cannot be opened to be
    // flushed; the file itself is on disk.
    if (fd < 0)
        return;
    const int synced = ::fsync(fd);
    const int error = errno;
    ::close(fd);
    if (synced != 0 && !syncUnsupported(error))
        throw Failure(QStringLiteral("the new content is in place, but its folder could not be written to the "
                                     "disk: %1")
                          .arg(qt_error_string(error)));
}

} // namespace

void replaceFileContent(const QString &path, const QByteArray &content)
{
    const QString finalPath = followLinks(path);
    struct stat old {};
    const bool replacing = ::stat(fileNameBytes(finalPath).constData(), &old) == 0;

    NewFile file(finalPath);
    if (replacing)
        file.takeOverFrom(old);
    file.write(content);
    file.syncAndClose();
    file.renameTo(finalPath);
    syncFolder(QFileInfo(finalPath).absolutePath());
}

#endif
