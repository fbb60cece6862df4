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
    // What is known of the process written into the file.
    enum class Holder {
        Unknown, // no readable process id
        Ended,   // no process has that id now: the lock was left behind
        Running, // the process runs, and ran when the lock was written
        Reused,  // a process has that id, but it started after the lock was
                 // written: the id was given again, the writer has ended
    };

    QString path;
    QString owner;     // the user who owns the file
    uint ownerId = 0;  // ... by number
    qint64 pid = 0;    // the process written into it; 0 when unreadable
    Holder holder = Holder::Unknown;
    QString program;   // what the process with that id runs now; empty when unknown
};

// The folders in which lock files are looked for, in Qt's order.
QStringList lockFileFolders();

// The lock file of a device (such as /dev/ttyUSB0) in one of folders, if any.
std::optional<DeviceLockFile> findDeviceLockFile(const QString &device,
                                                 const QStringList &folders = lockFileFolders());

// The user this process acts as (the effective user id).
uint currentUserId();

// A sentence on a lock file: whose it is, who holds it as far as is known,
// and what to do about it, told to the user viewerId.
QString describeLockFile(const DeviceLockFile &lock, uint viewerId = currentUserId());

// What a user who may not open the device can do: join the group that owns
// it. Empty when the device's group grants no access either.
QString permissionHint(const QString &device);
