/*
 * Reads and prints the --serial-format text, lays a number out as bytes in that format, and checks
 * that those bytes fit below 4 GiB. The Integers table serves both reading and printing, so each
 * integer name stays paired with its kind and byte width. For the ascii and hex kinds the width is
 * a character count. serialNumberBytes refuses a number that does not fit rather than cutting it.
 */
#include "hex/serial_number_format.h"

#include <algorithm>

namespace {

// The largest N that ascii:N and hex:N accept, also quoted in the refusal.
constexpr int MaxCharacters = 20;

struct Named
{
    const char *name;
    SerialNumberFormat::Kind kind;
    int width;
};

constexpr Named Integers[] = {
    {"u16le", SerialNumberFormat::Kind::U16Le, 2},
    {"u32le", SerialNumberFormat::Kind::U32Le, 4},
    {"u32be", SerialNumberFormat::Kind::U32Be, 4},
    {"u64le", SerialNumberFormat::Kind::U64Le, 8},
};

} // namespace

QString SerialNumberFormat::text() const
{
    for (const Named &named : Integers) {
        if (named.kind == kind)
            return QString::fromLatin1(named.name);
    }
    // Any kind not in the table prints as its prefix and width: AsciiHex of width 8 gives "hex:8".
    return (kind == Kind::AsciiDecimal ? QStringLiteral("ascii:") : QStringLiteral("hex:")) + QString::number(width);
}

std::optional<SerialNumberFormat> readSerialNumberFormat(const QString &text, QString *problem)
{
    for (const Named &named : Integers) {
        if (text == QLatin1String(named.name))
            return SerialNumberFormat{named.kind, named.width};
    }
    const qsizetype colon = text.indexOf(u':');
    const QString kind = text.left(colon);
    // colon > 0 refuses both text without a colon and text that starts with one.
    if (colon > 0 && (kind == QLatin1String("ascii") || kind == QLatin1String("hex"))) {
        const QString digits = text.sliced(colon + 1);
        // Only digits get as far as toInt, which still refuses a count too large for an int;
        // "ascii:08" passes as width 8.
        bool ok = !digits.isEmpty() && std::all_of(digits.begin(), digits.end(), [](QChar c) { return c.isDigit(); });
        const int width = ok ? digits.toInt(&ok) : 0;
        if (ok && width >= 1 && width <= MaxCharacters) {
            return SerialNumberFormat{kind == QLatin1String("ascii") ? SerialNumberFormat::Kind::AsciiDecimal
                                                                     : SerialNumberFormat::Kind::AsciiHex,
                                      width};
        }
    }
    *problem = QStringLiteral("--serial-format %1: say u16le, u32le, u32be, u64le, ascii:N or hex:N (N from 1 to %2)")
                   .arg(text)
                   .arg(MaxCharacters);
    return std::nullopt;
}

std::optional<QByteArray> serialNumberBytes(qint64 number, const SerialNumberFormat &format, QString *problem)
{
    const auto refuse = [&](const QString &why) -> std::optional<QByteArray> {
        *problem = QStringLiteral("serial number %1 does not fit %2: %3").arg(number).arg(format.text(), why);
        return std::nullopt;
    };
    if (number < 0)
        return refuse(QStringLiteral("it is below 0"));
    using Kind = SerialNumberFormat::Kind;
    if (format.kind == Kind::AsciiDecimal || format.kind == Kind::AsciiHex) {
        // Upper-case digits padded on the left with '0': 255 as hex:4 gives "00FF", and 12345 as
        // ascii:4 is refused for its 5 digits.
        const QByteArray digits = QByteArray::number(number, format.kind == Kind::AsciiHex ? 16 : 10).toUpper();
        if (digits.size() > format.width)
            return refuse(QStringLiteral("it has %1 digits").arg(digits.size()));
        return QByteArray(format.width - digits.size(), '0') + digits;
    }
    // The width < 8 guard keeps the shift below 64 bits; u64le takes any number that passed the
    // check below 0. For u16le, 70000 >> 16 is 1, so it is refused.
    if (format.width < 8 && quint64(number) >> (8 * format.width) != 0)
        return refuse(QStringLiteral("it needs more than %1 bytes").arg(format.width));
    QByteArray bytes(format.width, '\0');
    // Low byte first; for U32Be the reverse turns 0x01020304 from 04 03 02 01 into 01 02 03 04.
    for (int i = 0; i < format.width; ++i)
        bytes[i] = char(quint64(number) >> (8 * i));
    if (format.kind == Kind::U32Be)
        std::reverse(bytes.begin(), bytes.end());
    return bytes;
}

QString serialNumberPlaceProblem(quint32 address, const SerialNumberFormat &format)
{
    // Summed in 64 bits: 0xFFFFFFFC with 4 bytes ends exactly at 2^32 and passes, while 0xFFFFFFFE
    // gives 0x100000002 and is refused.
    if (quint64(address) + quint64(format.width) <= quint64(1) << 32)
        return {};
    return QStringLiteral("%1 takes %2 bytes, which run past the 4 GiB an Intel HEX file can address")
        .arg(format.text())
        .arg(format.width);
}
