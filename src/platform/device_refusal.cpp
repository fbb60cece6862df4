/*
 * Builds the Device failures a user sees when a serial device is refused, each passing the
 * system's detail through oneLine. deviceRefused picks one cause: permission first, then any lock
 * file, then plain busy. refuseIfLockFileHeld throws rather than returns, and only for a lock file
 * whose process still runs. Both lock-file paths share lockedByFile, so the reason and the
 * describeLockFile hint read alike.
 */
#include "platform/device_refusal.h"

#include "platform/device_access.h"
#include "platform/device_path.h"
#include "platform/one_line.h"

#include <optional>

namespace {

Failure deviceFailure(const QString &reason, const QString &hint = QString())
{
    return Failure(Failure::Cause::Device, reason, hint);
}

Failure lockedByFile(const QString &shownAs, const DeviceLockFile &lock, const QString &detail)
{
    // Ended and Reused both mean the writer is gone. Unknown and Running are told as another
    // program, since no ended writer is proven.
    const bool leftBehind = lock.holder == DeviceLockFile::Holder::Ended || lock.holder == DeviceLockFile::Holder::Reused;
    const QString held = leftBehind ? QStringLiteral("the device is locked by a lock file left behind")
                                    : QStringLiteral("the device is locked by another program");
    return deviceFailure(QStringLiteral("%1: %2 (%3)").arg(shownAs, held, oneLine(detail)), describeLockFile(lock));
}

} // namespace

Failure deviceRefused(const QString &shownAs, const QString &device, const QString &detail)
{
    // Checked before any lock file: a user who may not open the device gets the group hint even
    // when a lock file also lies about.
    if (accessDenied(device))
        return deviceFailure(QStringLiteral("%1: you may not open the device (%2)").arg(shownAs, oneLine(detail)),
                             permissionHint(device));
    if (const std::optional<DeviceLockFile> lock = findDeviceLockFile(device))
        return lockedByFile(shownAs, *lock, detail);
    // With neither permission nor a lock file to blame, the reason stays open between busy and
    // refused.
    return deviceBusy(shownAs, detail);
}

Failure deviceBusy(const QString &shownAs, const QString &detail)
{
    return deviceFailure(QStringLiteral("%1: the device is in use by another program or may not be opened (%2)")
                             .arg(shownAs, oneLine(detail)));
}

Failure deviceLockedByAnother(const QString &shownAs)
{
    return deviceFailure(
        QStringLiteral("%1: the device is in use by another program (it holds a lock on the device)").arg(shownAs));
}

void refuseIfLockFileHeld(const QString &shownAs, const QString &device)
{
    const std::optional<DeviceLockFile> lock = findDeviceLockFile(device);
    // Unknown, Ended and Reused locks refuse nothing. The detail names the lock file, since there
    // is no system error text here.
    if (lock && lock->holder == DeviceLockFile::Holder::Running)
        throw lockedByFile(shownAs, *lock, QStringLiteral("its lock file %1").arg(lock->path));
}
