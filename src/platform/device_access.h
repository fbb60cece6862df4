#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// Why a serial device could not be had, in words a user can act on: who holds
// its lock file, and which group a user must join to open it.

// A lock file in the UUCP style (LCK..name) as Qt's serial port and older
// tools leave it.
struct DeviceLockFile
{
    QString path;
    QString owner;        // the user who owns the file
    qint64 pid = 0;       // the process written into it; 0 when unreadable
    bool running = false; // whether that process is still alive
};

// The folders in which lock files are looked for, in Qt's order.
QStringList lockFileFolders();

// The lock file of a device (such as /dev/ttyUSB0) in one of folders, if any.
std::optional<DeviceLockFile> findDeviceLockFile(const QString &device,
                                                 const QStringList &folders = lockFileFolders());

// A sentence on a lock file: whose it is, and what to do about it.
QString describeLockFile(const DeviceLockFile &lock);

// What a user who may not open the device can do: join the group that owns
// it. Empty when the device's group grants no access either.
QString permissionHint(const QString &device);
