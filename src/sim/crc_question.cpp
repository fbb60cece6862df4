/*
 * Recognises a partial or whole CRC question, computes the CRC-32 of a byte range, and formats the
 * reply or the flawed-question answer.
 */
#include "sim/crc_question.h"

#include <QRegularExpression>

namespace CrcQuestion {

bool mayBecomeQuestion(const QByteArray &text)
{
    // "=", "=F", "=F1A", "=F1A," and "=F1A,20" may still grow; "=X" or a ninth digit may not.
    static const QRegularExpression prefix(
        QStringLiteral("^=(?:[FE](?:[0-9A-Fa-f]{1,8}(?:,[0-9A-Fa-f]{0,8})?)?)?$"));
    return prefix.match(QString::fromLatin1(text)).hasMatch();
}

std::optional<Range> parse(const QByteArray &text)
{
    static const QRegularExpression whole(QStringLiteral("^=([FE])([0-9A-Fa-f]{1,8}),([0-9A-Fa-f]{1,8})\\r$"));
    const QRegularExpressionMatch match = whole.match(QString::fromLatin1(text));
    if (!match.hasMatch())
        return std::nullopt;
    Range range;
    range.eeprom = match.captured(1) == QLatin1String("E");
    // Each value has at most eight hex digits, so both fit a quint32.
    range.start = match.captured(2).toUInt(nullptr, 16);
    range.length = match.captured(3).toUInt(nullptr, 16);
    return range;
}

quint32 crc32(const QByteArray &bytes)
{
    // Works least significant bit first, starts from all ones and is inverted at the end.
    quint32 crc = 0xFFFFFFFF;
    for (const char byte : bytes) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ ((crc & 1) ? 0xEDB88320 : 0);
    }
    return ~crc;
}

QByteArray answer(quint32 crc)
{
    // For example, 0x1A2B becomes "=00001A2B" followed by CR LF.
    return Start + QByteArray::number(crc, 16).rightJustified(8, '0').toUpper() + "\r\n";
}

QByteArray flawedAnswer()
{
    return QByteArray(1, Start) + "?\r\n";
}

} // namespace CrcQuestion
