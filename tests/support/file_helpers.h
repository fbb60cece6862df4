#pragma once

#include <QByteArray>
#include <QString>

// Small file helpers for tests.

// Writes bytes as the whole content of path; false when that fails.
bool writeFile(const QString &path, const QByteArray &bytes);
// The whole content of path, or "<unreadable: reason>" so that a comparison
// that fails says why.
QByteArray readFile(const QString &path);
// Permissions do not stop root; tests of unreadable or read-only files skip.
bool runningAsRoot();

// Paths that are not regular files, made in a temporary folder (never a real
// device). A socket stands in for a device: the program must treat both alike.
enum class SpecialFile { Pipe, Socket };
bool makeSpecialFile(const QString &path, SpecialFile kind);
// Whether path (not following a link) is still that kind of file.
bool isSpecialFile(const QString &path, SpecialFile kind);

// The lock file Qt's serial port makes for a device: /var/lock/LCK..pts_7
// for /dev/pts/7.
QString qtLockFileOf(const QString &device);
// Makes that lock file as Qt would, held by this test process (alive, and
// the program named in it); false when the lock folder cannot be written.
bool writeLockFileOfThisProcess(const QString &lockPath);
