#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// File names as the system has them: bytes, not always UTF-8. Qt turns a name
// into bytes as UTF-8 and replaces every byte that is not UTF-8 by U+FFFD, so
// a file named with such a byte (a name made on a Latin-1 system) can be
// neither found nor created through a QString alone.
//
// Here each byte that is not part of a UTF-8 sequence stands in the QString as
// the lone surrogate U+DC80 to U+DCFF (its own value plus 0xDC00), and turns
// back into that byte when the name is used: every name round-trips exactly,
// and a UTF-8 name is the ordinary QString. A JSON record writes such a
// character as "\udcff", which Python's surrogateescape reads back as the byte.

// A name (a command-line argument, a path) from its bytes.
QString fileNameFromBytes(QByteArrayView bytes);
// The bytes of a name, for open(2) and stat(2).
QByteArray fileNameBytes(const QString &name);

// The byte a character stands for when it stands for an undecodable byte.
bool isUndecodableByte(char16_t c);

// open(2) of a name given as above, close-on-exec; -1 with errno set.
int openFileName(const QString &name, int flags, unsigned mode = 0666);
