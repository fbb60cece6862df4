/*
 * Mounts a 64 KiB tmpfs on a temporary folder in the constructor and detaches it in the
 * destructor. fill() then takes its space with one file written block by block and checks through
 * statvfs that just the asked spare blocks stay free. Each failure leaves its reason in m_whyNot
 * instead of stopping the test.
 */
#include "support/full_disk.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// Room for a few small files and their temporary copies, no more: filling it
// takes no time.
constexpr const char *MountOptions = "size=64k,mode=0755";

} // namespace

FullDisk::FullDisk()
{
    if (!m_folder.isValid()) {
        m_whyNot = QStringLiteral("no temporary folder to mount on: %1").arg(m_folder.errorString());
        return;
    }
    // No set-user-id, device or executable files on it; without the rights to mount this fails,
    // and the constructor stops there with the folder unmounted.
    if (::mount("tarnwick-test", QFile::encodeName(m_folder.path()).constData(), "tmpfs",
                MS_NOSUID | MS_NODEV | MS_NOEXEC, MountOptions)
        != 0) {
        m_whyNot = QStringLiteral("cannot mount a small tmpfs to fill up (this needs root): %1")
                       .arg(qt_error_string(errno));
        return;
    }
    m_mounted = true;
}

FullDisk::~FullDisk()
{
    // Lazily, so that a file a failed test left open does not keep it.
    if (m_mounted)
        ::umount2(QFile::encodeName(m_folder.path()).constData(), MNT_DETACH);
}

QString FullDisk::fillerName()
{
    return QStringLiteral("filler");
}

bool FullDisk::fill(qint64 spareBytes)
{
    if (!m_mounted)
        return false;
    const QByteArray filler = QFile::encodeName(filePath(fillerName()));
    const int fd = ::open(filler.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        m_whyNot = QStringLiteral("cannot make the filler: %1").arg(qt_error_string(errno));
        return false;
    }
    const QByteArray block(4096, 'x');
    qint64 size = 0;
    int error = 0;
    // Writes until a write fails with anything but an interruption; only ENOSPC counts as the disk
    // being full.
    while (error == 0) {
        const ssize_t written = ::write(fd, block.constData(), size_t(block.size()));
        if (written > 0)
            size += written;
        else if (written < 0 && errno != EINTR)
            error = errno;
    }
    struct statvfs disk {};
    bool full = error == ENOSPC && ::fstatvfs(fd, &disk) == 0;
    if (full && spareBytes > 0) {
        // Frees whole blocks only: spareBytes 10000 with 4096-byte blocks cuts the filler by 8192
        // bytes, and then exactly 2 blocks must show as available.
        const qint64 blocks = spareBytes / qint64(disk.f_bsize);
        full = ::ftruncate(fd, size - blocks * qint64(disk.f_bsize)) == 0 && ::fstatvfs(fd, &disk) == 0
            && qint64(disk.f_bavail) == blocks;
    } else if (full) {
        full = disk.f_bavail == 0;
    }
    ::close(fd);
    if (!full)
        m_whyNot = QStringLiteral("the tmpfs did not fill up as expected (last error: %1)").arg(qt_error_string(error));
    return full;
}
