/*
 * Answers three questions about a device path on Unix: which file a name leads to once links are
 * followed, why it is no terminal, and whether permission alone keeps it closed. The checks use
 * stat, open and access on the name's bytes from QFile::encodeName. Elsewhere the last two answer
 * "cannot tell" (empty, false). No call depends on another.
 */
#include "platform/device_path.h"

#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

QString resolvedDevice(const QString &device)
{
    const QString target = QFileInfo(device).canonicalFilePath();
    // canonicalFilePath is empty for a path that does not exist, so a missing device keeps the
    // name it was given.
    return target.isEmpty() ? device : target;
}

QString notASerialDevice(const QString &path)
{
#ifdef Q_OS_UNIX
    const QByteArray name = QFile::encodeName(path);
    struct stat info;
    // A path that cannot be examined counts as "cannot tell", not as no serial device.
    if (::stat(name.constData(), &info) != 0)
        return {};
    if (S_ISREG(info.st_mode))
        return QStringLiteral("it is a regular file");
    if (S_ISDIR(info.st_mode))
        return QStringLiteral("it is a folder");
    if (!S_ISCHR(info.st_mode))
        return QStringLiteral("it is not a character device");
    // Without blocking, and without making the device the program's
    // controlling terminal.
    const int fd = ::open(name.constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};
    const bool terminal = ::isatty(fd) != 0;
    ::close(fd);
    return terminal ? QString() : QStringLiteral("a character device, but not a terminal");
#else
    Q_UNUSED(path);
    return {};
#endif
}

bool accessDenied(const QString &device)
{
#ifdef Q_OS_UNIX
    // errno is read only when access fails, and only EACCES counts, so a missing device (ENOENT)
    // gives false. access checks the real user, not the effective one.
    return ::access(QFile::encodeName(device).constData(), R_OK | W_OK) != 0 && errno == EACCES;
#else
    Q_UNUSED(device);
    return false;
#endif
}
