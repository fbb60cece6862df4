#include "platform/device_access.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstring>

#include <optional>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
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

// When a process started, in seconds since the epoch; nothing where the
// system does not say (only Linux's /proc is read).
std::optional<double> processStartSeconds(qint64 pid)
{
#ifdef Q_OS_LINUX
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray line = stat.readAll();
    // The program's name in parentheses may hold spaces: fields are counted
    // after its closing parenthesis, the state being the third of them all
    // and the start time (in clock ticks since boot) the twenty-second.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 1).simplified().split(' ');
    constexpr int StartTimeAfterName = 22 - 3;
    if (fields.size() <= StartTimeAfterName)
        return std::nullopt;
    bool ok = false;
    const qint64 ticks = fields.at(StartTimeAfterName).toLongLong(&ok);
    const long perSecond = ::sysconf(_SC_CLK_TCK);
    if (!ok || perSecond <= 0)
        return std::nullopt;
    QFile system(QStringLiteral("/proc/stat"));
    if (!system.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray &entry : system.readAll().split('\n')) {
        if (entry.startsWith("btime ")) {
            const qint64 boot = entry.mid(6).trimmed().toLongLong(&ok);
            if (ok)
                return double(boot) + double(ticks) / double(perSecond);
        }
    }
    return std::nullopt;
#else
    Q_UNUSED(pid);
    return std::nullopt;
#endif
}

// What a running process runs: its program's file name; empty when the
// system does not say.
QString programOf(qint64 pid)
{
#ifdef Q_OS_LINUX
    // The executable names the program in full, but only its own user (and
    // root) may read it; anyone may read the short name the kernel keeps.
    const QString executable = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
    if (!executable.isEmpty())
        return QFileInfo(executable).fileName();
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (comm.open(QIODevice::ReadOnly))
        return QString::fromLocal8Bit(comm.readAll().trimmed());
#else
    Q_UNUSED(pid);
#endif
    return {};
}

// When the lock file was last written, in seconds since the epoch.
std::optional<double> writtenSeconds(const QString &path)
{
#ifdef Q_OS_UNIX
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return double(info.st_mtim.tv_sec) + double(info.st_mtim.tv_nsec) / 1e9;
#else
    Q_UNUSED(path);
    return std::nullopt;
#endif
}

// Who holds a lock: a process id is given again once its process has ended,
// so a running process that started after the lock was written cannot have
// written it. The start time is known to a second.
DeviceLockFile::Holder holderOf(qint64 pid, const QString &path)
{
    if (pid <= 0)
        return DeviceLockFile::Holder::Unknown;
    if (!processRuns(pid))
        return DeviceLockFile::Holder::Ended;
    const std::optional<double> started = processStartSeconds(pid);
    const std::optional<double> written = writtenSeconds(path);
    constexpr double StartTimeSlack = 1.0;
    if (started && written && *started > *written + StartTimeSlack)
        return DeviceLockFile::Holder::Reused;
    return DeviceLockFile::Holder::Running;
}

// How the user may remove a lock file left behind: its owner and root need
// no one's help.
QString removalAdvice(const DeviceLockFile &lock, uint viewerId)
{
    if (viewerId == 0 || viewerId == lock.ownerId)
        return QStringLiteral("remove it: rm %1").arg(lock.path);
    return QStringLiteral("only its owner or root may remove it: sudo rm %1").arg(lock.path);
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
        lock.ownerId = info.ownerId();
        lock.pid = pidInLockFile(lock.path);
        lock.holder = holderOf(lock.pid, lock.path);
        if (lock.holder == DeviceLockFile::Holder::Running || lock.holder == DeviceLockFile::Holder::Reused)
            lock.program = programOf(lock.pid);
        return lock;
    }
    return std::nullopt;
}

uint currentUserId()
{
#ifdef Q_OS_UNIX
    return uint(::geteuid());
#else
    return 0;
#endif
}

QString describeLockFile(const DeviceLockFile &lock, uint viewerId)
{
    const QString file = QStringLiteral("The lock file %1 (owner %2)").arg(lock.path, lock.owner);
    const QString program = lock.program.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(lock.program);
    switch (lock.holder) {
    case DeviceLockFile::Holder::Running:
        return QStringLiteral("%1 says that process %2%3 uses the device: end that program, or wait until it is "
                              "done.")
            .arg(file)
            .arg(lock.pid)
            .arg(program);
    case DeviceLockFile::Holder::Reused:
        return QStringLiteral("%1 names process %2, but the process with that number now%3 started after the lock "
                              "was written: the program that wrote it has ended and left it behind; %4.")
            .arg(file)
            .arg(lock.pid)
            .arg(lock.program.isEmpty() ? QString() : QStringLiteral(" runs %1 and").arg(lock.program))
            .arg(removalAdvice(lock, viewerId));
    case DeviceLockFile::Holder::Ended:
        return QStringLiteral("%1 was left behind by process %2, which no longer runs; %3.")
            .arg(file)
            .arg(lock.pid)
            .arg(removalAdvice(lock, viewerId));
    case DeviceLockFile::Holder::Unknown:
        break;
    }
    return QStringLiteral("%1 holds no readable process id; if no program uses the device, %2.")
        .arg(file, removalAdvice(lock, viewerId));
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
