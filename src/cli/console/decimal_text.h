#pragma once

#include <QString>

#include <algorithm>
#include <optional>

// Whether an option's value is a plain decimal number: digits only, no sign,
// point or blank ("+1", "1.5" and " 1" are not).
inline bool isDecimal(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

// A byte address as options take it: decimal, or 0x and hex digits, below
// 4 GiB. Nothing for anything else (a sign, blanks, a larger number).
inline std::optional<quint32> byteAddress(const QString &text)
{
    const bool hex = text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive);
    const QString digits = hex ? text.sliced(2) : text;
    // Digits alone: toULongLong would take a sign or blanks too.
    bool ok = !digits.isEmpty() && std::all_of(digits.begin(), digits.end(), [hex](QChar c) {
        return c.isDigit() || (hex && ((c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')));
    });
    const qulonglong address = ok ? digits.toULongLong(&ok, hex ? 16 : 10) : 0;
    if (!ok || address > 0xFFFFFFFFull)
        return std::nullopt;
    return quint32(address);
}

// A count and what is counted: "1 board", "2 boards".
inline QString countedText(qsizetype count, const QString &thing)
{
    return QString::number(count) + u' ' + thing + (count == 1 ? QString() : QStringLiteral("s"));
}
