/*
 * Reads and writes the four-field settings string by looking values up in two small spelling
 * tables, one for parity and one for stop bits; rate and data bits are checked by hand. Parsing
 * copies base and overwrites only those four fields, so every other member (handshaking) passes
 * through unchanged.
 */
#include "platform/line_settings_text.h"

#include <QStringList>
#include <algorithm>
#include <array>
#include <limits>

namespace {

using Parity = LineSettings::Parity;
using StopBits = LineSettings::StopBits;

// A value as the settings string spells it.
template <typename Value>
struct Spelling
{
    Value value;
    const char *text;
};

// Parity text is lowered before lookup, so these spellings must stay lower case; "N" and "n" both
// match.
constexpr std::array<Spelling<Parity>, 5> ParitySpellings{{
    {Parity::None, "n"},
    {Parity::Even, "e"},
    {Parity::Odd, "o"},
    {Parity::Mark, "m"},
    {Parity::Space, "s"},
}};

// Stop bits are matched exactly after trimming: "1.50" or "2.0" is not found.
constexpr std::array<Spelling<StopBits>, 3> StopBitsSpellings{{
    {StopBits::One, "1"},
    {StopBits::OneAndHalf, "1.5"},
    {StopBits::Two, "2"},
}};

template <typename Value, std::size_t N>
std::optional<Value> valueSpelt(const std::array<Spelling<Value>, N> &spellings, const QString &text)
{
    const auto found = std::find_if(spellings.begin(), spellings.end(),
                                    [&](const Spelling<Value> &spelling) { return text == QLatin1String(spelling.text); });
    return found == spellings.end() ? std::nullopt : std::optional<Value>(found->value);
}

template <typename Value, std::size_t N>
QLatin1String spellingOf(const std::array<Spelling<Value>, N> &spellings, Value value)
{
    const auto found = std::find_if(spellings.begin(), spellings.end(),
                                    [&](const Spelling<Value> &spelling) { return spelling.value == value; });
    // A value missing from the table is written as the first entry ("n" or "1") rather than
    // failing.
    return QLatin1String(found == spellings.end() ? spellings.front().text : found->text);
}

std::optional<int> parseRate(const QString &text)
{
    // Digits only, so "+9600", "-1" and "96 00" are refused before toLongLong, which would accept
    // a sign.
    bool numeric = !text.isEmpty();
    for (const QChar c : text)
        numeric = numeric && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    if (!numeric)
        return std::nullopt;
    bool ok = false;
    const qlonglong rate = text.toLongLong(&ok);
    // All-digit text can still be out of range: "0" and anything above the largest qint32, such as
    // "4294967296", give none.
    if (!ok || rate <= 0 || rate > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return int(rate);
}

} // namespace

std::optional<LineSettings> parseLineSettings(const QString &text, const LineSettings &base)
{
    const QStringList fields = text.split(QLatin1Char(','));
    // Exactly three commas: "19200,n,8" and "19200,n,8,1," both fail.
    if (fields.size() != 4)
        return std::nullopt;
    const std::optional<int> rate = parseRate(fields[0].trimmed());
    const std::optional<Parity> parity = valueSpelt(ParitySpellings, fields[1].trimmed().toLower());
    const QString dataBits = fields[2].trimmed();
    // A single character from '5' to '8', so "08" and "9" fail, and the toInt below cannot fail.
    const bool dataBitsKnown = dataBits.size() == 1 && dataBits[0] >= QLatin1Char('5') && dataBits[0] <= QLatin1Char('8');
    const std::optional<StopBits> stopBits = valueSpelt(StopBitsSpellings, fields[3].trimmed());
    if (!rate || !parity || !dataBitsKnown || !stopBits)
        return std::nullopt;
    LineSettings parsed = base;
    parsed.baudRate = *rate;
    parsed.parity = *parity;
    parsed.dataBits = dataBits.toInt();
    parsed.stopBits = *stopBits;
    return parsed;
}

QString lineSettingsText(const LineSettings &settings)
{
    return QStringLiteral("%1,%2,%3,%4")
        .arg(settings.baudRate)
        .arg(spellingOf(ParitySpellings, settings.parity))
        .arg(settings.dataBits)
        .arg(spellingOf(StopBitsSpellings, settings.stopBits));
}
