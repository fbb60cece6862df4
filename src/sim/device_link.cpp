/*
 * Manages one symbolic link made by this object. It replaces only an earlier symbolic link at that
 * path, and on removal it deletes the link only while it still points to the recorded target.
 */
#include "sim/device_link.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <unistd.h>

DeviceLink::~DeviceLink()
{
    remove();
}

bool DeviceLink::create(const QString &linkPath, const QString &target, QString *error)
{
    // A link made earlier by this object is dropped before a new one is made.
    remove();
    const QFileInfo existing(linkPath);
    // isSymLink is checked first because exists() follows the link and would report a dangling
    // link from an earlier run as absent.
    if (existing.isSymLink()) {
        if (::unlink(QFile::encodeName(linkPath).constData()) != 0) {
            *error = QStringLiteral("cannot replace the link %1: %2")
                         .arg(linkPath, QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
    } else if (existing.exists()) {
        *error = QStringLiteral("%1 exists and is not a symbolic link; not replacing it").arg(linkPath);
        return false;
    }
    // A new account has no settings folder yet; the link is how the
    // simulator becomes "Com 1", so its folder is made as the program would.
    const QString folder = existing.absolutePath();
    if (!QDir().mkpath(folder)) {
        *error = QStringLiteral("cannot create the folder %1 for the link %2").arg(folder, linkPath);
        return false;
    }
    if (::symlink(QFile::encodeName(target).constData(), QFile::encodeName(linkPath).constData()) != 0) {
        *error = QStringLiteral("cannot create the link %1: %2")
                     .arg(linkPath, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    m_linkPath = linkPath;
    m_target = target;
    return true;
}

void DeviceLink::remove()
{
    if (m_linkPath.isEmpty())
        return;
    const QFileInfo link(m_linkPath);
    // symLinkTarget gives an absolute path, so the target is compared in absolute form; a link
    // pointed elsewhere is left in place.
    if (link.isSymLink() && link.symLinkTarget() == QFileInfo(m_target).absoluteFilePath())
        ::unlink(QFile::encodeName(m_linkPath).constData());
    // Cleared either way, so the destructor does not try again.
    m_linkPath.clear();
    m_target.clear();
}
