/*
 * Reads and writes single Intel HEX records. readRecord checks a line in a fixed order: colon, hex
 * digits, even digit count, frame length, count byte, checksum, type, and the data size fixed for
 * the type. It gives a Record or the first fault found. recordText writes a Record back with its
 * count and checksum. TypeRules, indexed by type number, supplies the fixed data sizes and the
 * names used in messages.
 */
#include "hex/intel_hex_record.h"

#include <array>
#include <string_view>

namespace IntelHex {

namespace {

// The bytes before the data (count, address, type) and the checksum after it.
constexpr int FrameBytes = 5;

// The value of a hex digit in either case; -1 for any other character.
int hexDigit(char c)
{
    static constexpr std::string_view Digits = "0123456789abcdef";
    // Only A to F are lowered; any other character is looked up as it is, so anything outside the
    // digit string gives -1.
    const char lower = c >= 'A' && c <= 'F' ? char(c - 'A' + 'a') : c;
    const std::size_t at = Digits.find(lower);
    return at == std::string_view::npos ? -1 : int(at);
}

QString hex2(int value)
{
    // Two upper-case digits, zero-padded: 10 gives "0A".
    return QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0')).toUpper();
}

quint8 checksumOf(QByteArrayView bytes)
{
    quint8 sum = 0;
    for (char b : bytes)
        sum = quint8(sum + quint8(b));
    // The two's complement of the byte sum, so a record's bytes with the checksum add up to 0 mod
    // 256: 00 00 00 01 sum to 01 and give FF, as in :00000001FF.
    return quint8(0x100 - sum);
}

// Each record type by its number: the size of its data when fixed, and its
// name for messages.
struct TypeRule
{
    std::optional<int> fixedLength;
    const char *name;
};
// Index 0, the data record, has no fixed length and an empty name.
constexpr std::array<TypeRule, HighestRecordType + 1> TypeRules = {{
    {std::nullopt, ""},
    {0, "end of file"},
    {2, "extended segment address"},
    {4, "start segment address"},
    {2, "extended linear address"},
    {4, "start linear address"},
}};

std::optional<Record> refuse(Problem *problem, Fault fault, const QString &what)
{
    if (problem)
        *problem = Problem{fault, 0, what};
    return std::nullopt;
}

} // namespace

std::optional<int> fixedDataLength(RecordType type)
{
    if (quint8(type) > HighestRecordType)
        return std::nullopt;
    return TypeRules[quint8(type)].fixedLength;
}

QString recordTypeName(RecordType type)
{
    if (quint8(type) > HighestRecordType)
        return {};
    return QLatin1String(TypeRules[quint8(type)].name);
}

int recordTextLength(int dataLength)
{
    // A colon and two digits per byte: 16 data bytes give 1 + 2 × 21 = 43 characters.
    return 1 + 2 * (FrameBytes + dataLength);
}

QByteArray recordText(const Record &record)
{
    Q_ASSERT(record.data.size() <= MaxDataLength);
    QByteArray bytes;
    bytes.reserve(FrameBytes + record.data.size());
    bytes.append(char(record.data.size()));
    bytes.append(char(record.address >> 8));
    bytes.append(char(record.address & 0xFF));
    bytes.append(char(record.type));
    bytes.append(record.data);
    bytes.append(char(checksumOf(bytes)));
    // Upper-case hex after the colon; readRecord takes either case.
    return ':' + bytes.toHex().toUpper();
}

QString Problem::text() const
{
    if (line == 0)
        return what;
    return QStringLiteral("line %1: %2").arg(line).arg(what);
}

std::optional<Record> readRecord(QByteArrayView line, Problem *problem)
{
    if (line.isEmpty() || line.front() != ':')
        return refuse(problem, Fault::NoColon,
                      QStringLiteral("does not start with a colon, so it is not an Intel HEX record"));
    for (qsizetype i = 1; i < line.size(); ++i) {
        const char c = line.at(i);
        if (hexDigit(c) >= 0)
            continue;
        // Printable characters are quoted, others shown as a byte value; columns count from 1,
        // with the colon in column 1.
        const QString shown = c > ' ' && c < 127 ? QStringLiteral("'%1'").arg(QLatin1Char(c))
                                                 : QStringLiteral("byte 0x%1").arg(hex2(quint8(c)));
        return refuse(problem, Fault::NotHexDigit, QStringLiteral("%1 at column %2 is not a hex digit").arg(shown).arg(i + 1));
    }
    const qsizetype digits = line.size() - 1;
    if (digits % 2 != 0)
        return refuse(problem, Fault::OddDigitCount, QStringLiteral("an odd number of hex digits (%1)").arg(digits));
    QByteArray bytes;
    bytes.reserve(digits / 2);
    // Each pair of digits becomes one byte; the even count checked above leaves no digit over.
    for (qsizetype i = 1; i + 1 < line.size(); i += 2)
        bytes.append(char(hexDigit(line.at(i)) * 16 + hexDigit(line.at(i + 1))));
    if (bytes.size() < FrameBytes)
        return refuse(problem, Fault::TooShort,
                      QStringLiteral("too short for a record (%1 bytes; a record has at least %2)")
                          .arg(bytes.size())
                          .arg(FrameBytes));
    const int count = quint8(bytes.at(0));
    if (bytes.size() != count + FrameBytes)
        return refuse(problem, Fault::CountMismatch,
                      QStringLiteral("the count byte says %1 data bytes, the record holds %2")
                          .arg(count)
                          .arg(bytes.size() - FrameBytes));
    // The checksum covers every byte but the last, which is the checksum itself.
    const int expected = checksumOf(QByteArrayView(bytes).chopped(1));
    const int given = quint8(bytes.back());
    if (given != expected)
        return refuse(problem, Fault::Checksum, QStringLiteral("checksum %1, should be %2").arg(hex2(given), hex2(expected)));
    const quint8 typeByte = quint8(bytes.at(3));
    if (typeByte > HighestRecordType)
        return refuse(problem, Fault::UnknownType,
                      QStringLiteral("record type %1 is not one of 00 to %2").arg(hex2(typeByte), hex2(HighestRecordType)));
    const auto type = RecordType(typeByte);
    // A target refuses these in the middle of a download, after the records
    // before them were written.
    if (const std::optional<int> size = fixedDataLength(type); size && count != *size)
        return refuse(problem, Fault::WrongLengthForType,
                      QStringLiteral("a record of type %1 (%2) must hold %3 data bytes, this one holds %4")
                          .arg(hex2(typeByte), recordTypeName(type))
                          .arg(*size)
                          .arg(count));
    // The address is big-endian in bytes 1 and 2; the data follow the type byte.
    return Record{type, quint16(quint8(bytes.at(1)) << 8 | quint8(bytes.at(2))), bytes.mid(4, count)};
}

} // namespace IntelHex
