#pragma once

#include <QString>

// What a device path is on this system, before and after trying to open it.

// The device a name stands for, links followed: every name of one device (a
// comN link, a link of /dev/serial/by-id, the device itself) then leads to
// one device, and to one lock.
QString resolvedDevice(const QString &device);

// Why the path is no serial device, when it is none: a file or folder pinned
// as a port, or a device that is not a terminal (/dev/null). Empty when it is
// a terminal, or when that cannot be told.
QString notASerialDevice(const QString &path);

// Whether this process may not open the device for reading and writing.
bool accessDenied(const QString &device);
