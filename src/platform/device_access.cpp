#include "platform/device_access.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstring>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#endif

namespace {

// Qt names the lock of /dev/ttyUSB0 LCK..ttyUSB0 and that of a device
// outside /dev by its whole path, slashes made underscores.
QString lockFileName(const QString &device)
{
    QString name = device.startsWith(QLatin1String("/dev/")) ? device.mid(5) : device;
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return QStringLiteral("LCK..") + name;
}

bool processRuns(qint64 pid)
{
#ifdef Q_OS_UNIX
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
#else
    Q_UNUSED(pid);
    return false;
#endif
}

// Lock files hold the process id first: as text (Qt, UUCP) or, from very old
// tools, as a binary integer.
qint64 pidInLockFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray content = file.read(256);
    bool ok = false;
    const qint64 pid = content.split('\n').value(0).trimmed().toLongLong(&ok);
    if (ok)
        return pid;
    if (content.size() == 4) {
        qint32 binary = 0;
        std::memcpy(&binary, content.constData(), 4);
        return binary;
    }
    return 0;
}

} // namespace

QStringList lockFileFolders()
{
    return {QStringLiteral("/var/lock"), QStringLiteral("/etc/locks"), QStringLiteral("/var/spool/locks"),
            QStringLiteral("/var/spool/uucp"), QStringLiteral("/tmp"), QStringLiteral("/var/tmp"),
            QStringLiteral("/var/lock/lockdev"), QStringLiteral("/run/lock")};
}

std::optional<DeviceLockFile> findDeviceLockFile(const QString &device, const QStringList &folders)
{
    const QString name = lockFileName(device);
    for (const QString &folder : folders) {
        const QFileInfo info(QDir(folder).filePath(name));
        if (!info.exists())
            continue;
        DeviceLockFile lock;
        lock.path = info.absoluteFilePath();
        lock.owner = info.owner();
        if (lock.owner.isEmpty())
            lock.owner = QStringLiteral("user %1").arg(info.ownerId());
        lock.pid = pidInLockFile(lock.path);
        lock.running = processRuns(lock.pid);
        return lock;
    }
    return std::nullopt;
}

QString describeLockFile(const DeviceLockFile &lock)
{
    if (lock.running) {
        return QStringLiteral("The lock file %1 (owner %2) says that process %3 uses the device: end that "
                              "program, or wait until it is done.")
            .arg(lock.path, lock.owner)
            .arg(lock.pid);
    }
    const QString process = lock.pid > 0 ? QStringLiteral("by process %1, which no longer runs").arg(lock.pid)
                                         : QStringLiteral("without a readable process id");
    return QStringLiteral("The lock file %1 (owner %2) was left behind %3, and only its owner may remove it: "
                          "sudo rm %1")
        .arg(lock.path, lock.owner, process);
}

QString permissionHint(const QString &device)
{
#ifdef Q_OS_UNIX
    struct stat info;
    if (::stat(QFile::encodeName(device).constData(), &info) != 0)
        return {};
    if (!(info.st_mode & S_IRGRP) || !(info.st_mode & S_IWGRP))
        return {};
    const group *owner = ::getgrgid(info.st_gid);
    const QString name = owner ? QString::fromLocal8Bit(owner->gr_name) : QString::number(info.st_gid);
    return QStringLiteral("%1 belongs to the group %2; add yourself to it with: sudo usermod -aG %2 $USER, "
                          "then log out and in again.")
        .arg(device, name);
#else
    Q_UNUSED(device);
    return {};
#endif
}
