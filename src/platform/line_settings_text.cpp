#include "platform/line_settings_text.h"

#include <QStringList>
#include <algorithm>
#include <array>
#include <limits>

namespace {

using Parity = LineSettings::Parity;
using StopBits = LineSettings::StopBits;

struct ParityName
{
    Parity parity;
    const char *letter;
};
constexpr std::array<ParityName, 5> ParityNames{{
    {Parity::None, "n"},
    {Parity::Even, "e"},
    {Parity::Odd, "o"},
    {Parity::Mark, "m"},
    {Parity::Space, "s"},
}};

struct StopBitsName
{
    StopBits stopBits;
    const char *text;
};
constexpr std::array<StopBitsName, 3> StopBitsNames{{
    {StopBits::One, "1"},
    {StopBits::OneAndHalf, "1.5"},
    {StopBits::Two, "2"},
}};

std::optional<int> parseRate(const QString &text)
{
    bool numeric = !text.isEmpty();
    for (const QChar c : text)
        numeric = numeric && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    if (!numeric)
        return std::nullopt;
    bool ok = false;
    const qlonglong rate = text.toLongLong(&ok);
    if (!ok || rate <= 0 || rate > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return int(rate);
}

} // namespace

std::optional<LineSettings> parseLineSettings(const QString &text, const LineSettings &base)
{
    const QStringList fields = text.split(QLatin1Char(','));
    if (fields.size() != 4)
        return std::nullopt;
    LineSettings parsed = base;

    const std::optional<int> rate = parseRate(fields[0].trimmed());
    if (!rate)
        return std::nullopt;
    parsed.baudRate = *rate;

    const QString parity = fields[1].trimmed().toLower();
    const auto parityName = std::find_if(ParityNames.begin(), ParityNames.end(),
                                         [&](const ParityName &name) { return parity == QLatin1String(name.letter); });
    if (parityName == ParityNames.end())
        return std::nullopt;
    parsed.parity = parityName->parity;

    const QString dataBits = fields[2].trimmed();
    if (dataBits.size() != 1 || dataBits[0] < QLatin1Char('5') || dataBits[0] > QLatin1Char('8'))
        return std::nullopt;
    parsed.dataBits = dataBits.toInt();

    const QString stopBits = fields[3].trimmed();
    const auto stopBitsName = std::find_if(StopBitsNames.begin(), StopBitsNames.end(),
                                           [&](const StopBitsName &name) { return stopBits == QLatin1String(name.text); });
    if (stopBitsName == StopBitsNames.end())
        return std::nullopt;
    parsed.stopBits = stopBitsName->stopBits;
    return parsed;
}

QString lineSettingsText(const LineSettings &settings)
{
    const char *parity = "n";
    for (const ParityName &name : ParityNames)
        if (name.parity == settings.parity)
            parity = name.letter;
    const char *stopBits = "1";
    for (const StopBitsName &name : StopBitsNames)
        if (name.stopBits == settings.stopBits)
            stopBits = name.text;
    return QStringLiteral("%1,%2,%3,%4")
        .arg(settings.baudRate)
        .arg(QLatin1String(parity))
        .arg(settings.dataBits)
        .arg(QLatin1String(stopBits));
}
