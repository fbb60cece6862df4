#pragma once

#include <QString>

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
