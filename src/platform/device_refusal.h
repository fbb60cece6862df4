#pragma once

#include "platform/failure.h"

#include <QString>

// Why a device that exists could not be had, as the failure a user sees: the
// reason names the device (as shownAs) and what kept it, the hint says what to
// do (join a group, end the program that holds it, remove a lock file). The
// system's words (detail) go in parentheses on the same line, whatever line
// ends they came with.

// The system refused the device (detail: its words), for want of permission
// or because another program has it.
Failure deviceRefused(const QString &shownAs, const QString &device, const QString &detail);

// Another program has the device open for itself (exclusive mode): no lock
// file is to blame, whatever lies in /var/lock.
Failure deviceBusy(const QString &shownAs, const QString &detail);

// Another program holds the kernel's lock on the open device.
Failure deviceLockedByAnother(const QString &shownAs);

// A program that still runs keeps the device by a lock file (LCK..name), as
// older serial tools do; a lock file whose writer has ended keeps no one out,
// for the kernel's lock on the device is the lock. Throws the refusal.
void refuseIfLockFileHeld(const QString &shownAs, const QString &device);
