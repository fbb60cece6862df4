#pragma once

#include <QByteArray>
#include <QString>

// Replaces the whole content of a file so that it is either the new content,
// every byte of it on disk, or the old file untouched: the content goes to a
// new file beside the old one, which is renamed over it only once every byte
// has been written and flushed to the disk. A failure at any step (no room
// left, a write error that shows only when the data reaches the disk, the
// rename) removes the new file and throws Failure with the reason alone
// ("No space left on device"); the caller names the file.
//
// A link is followed: the file it names is replaced and the link stays. The
// replaced file keeps its permissions (and, for root, its owner); a new file
// gets the usual permissions for a new file of the user.
//
// Whether path names a regular file is the caller's to check: the rename puts
// a regular file in place of whatever is there.
void replaceFileContent(const QString &path, const QByteArray &content);
