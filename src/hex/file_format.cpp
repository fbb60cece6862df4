/*
 * Tells a firmware file's format from its content and names each format for messages; the ELF test
 * looks at the very first bytes, the text formats at the first character after leading blanks and
 * line ends.
 */
#include "hex/file_format.h"

#include <cctype>

FileFormat recogniseFormat(QByteArrayView content)
{
    if (content.startsWith(QByteArrayView("\x7f" "ELF")))
        return FileFormat::Elf;
    qsizetype at = 0;
    while (at < content.size() && (content.at(at) == '\r' || content.at(at) == '\n' || content.at(at) == ' '
                                   || content.at(at) == '\t'))
        ++at;
    const QByteArrayView first = content.sliced(at);
    if (first.startsWith(':'))
        return FileFormat::IntelHex;
    // An S-record starts with S, a type digit and the two hex digits of its count, as in "S113".
    if (first.size() >= 4 && first.at(0) == 'S' && std::isdigit(static_cast<unsigned char>(first.at(1)))
        && std::isxdigit(static_cast<unsigned char>(first.at(2)))
        && std::isxdigit(static_cast<unsigned char>(first.at(3))))
        return FileFormat::SRecord;
    return FileFormat::Other;
}

QString formatName(FileFormat format)
{
    switch (format) {
    case FileFormat::IntelHex: return QStringLiteral("Intel HEX");
    case FileFormat::SRecord: return QStringLiteral("S-record");
    case FileFormat::Elf: return QStringLiteral("ELF");
    case FileFormat::Other: break;
    }
    return QStringLiteral("other");
}
