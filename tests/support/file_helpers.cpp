/*
 * Small POSIX-level helpers for tests: whole-file reads and writes, a root check, making and
 * recognising a named pipe or a Unix socket file, and naming and making the lock file Qt's serial
 * port uses.
 */
#include "support/file_helpers.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // A short write counts as a failure, as a failed open does.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<unreadable: " + file.errorString().toUtf8() + ">";
    return file.readAll();
}

bool runningAsRoot()
{
    return ::geteuid() == 0;
}

bool makeSpecialFile(const QString &path, SpecialFile kind)
{
    const QByteArray name = QFile::encodeName(path);
    if (kind == SpecialFile::Pipe)
        return ::mkfifo(name.constData(), 0600) == 0;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must fit in sun_path with room left for its terminating zero, which the
    // zero-initialised address supplies; a longer one fails before anything is made.
    if (std::size_t(name.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, name.constData(), std::size_t(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    // The socket file stays when the socket is closed.
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

bool isSpecialFile(const QString &path, SpecialFile kind)
{
    struct stat info{};
    // lstat, so a link to a pipe or socket is not taken for one.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    return kind == SpecialFile::Pipe ? S_ISFIFO(info.st_mode) : S_ISSOCK(info.st_mode);
}

QString qtLockFileOf(const QString &device)
{
    // Drops the first five characters, the /dev/ of a device path, and turns the remaining slashes
    // into underscores.
    QString name = device.mid(5);
    name.replace(u'/', u'_');
    return QStringLiteral("/var/lock/LCK..") + name;
}

bool writeLockFileOfThisProcess(const QString &lockPath)
{
    QFile lock(lockPath);
    // With NewOnly an existing lock file is left as it is and the call fails.
    if (!lock.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    // Qt's own format: the process, its program, the host.
    lock.write(QByteArray::number(QCoreApplication::applicationPid()) + '\n'
               + QFileInfo(QCoreApplication::applicationFilePath()).fileName().toLocal8Bit() + '\n'
               + QSysInfo::machineHostName().toLocal8Bit() + '\n');
    return true;
}
