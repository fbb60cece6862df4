#pragma once

#include <QByteArrayView>
#include <QString>

// What kind of firmware file some content is, told by the content alone (a
// name's ending says nothing certain): the first bytes of an ELF file, or
// the first line that is not empty.
enum class FileFormat { IntelHex, SRecord, Elf, Other };

FileFormat recogniseFormat(QByteArrayView content);
// "Intel HEX", "S-record", "ELF", "other".
QString formatName(FileFormat format);
