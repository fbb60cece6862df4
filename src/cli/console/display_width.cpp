/*
 * Measures and trims texts in terminal columns. Each function walks the text's code points, and
 * charWidth gives each one zero, one or two columns. leading and trailing collect characters from
 * the front or the back until the next one would not fit, then map the count back to QString code
 * units.
 */
#include "cli/console/display_width.h"

#include <QList>

namespace {

bool isWide(char32_t c)
{
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF && c != 0x303F)
        || (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F)
        || (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F)
        || (c >= 0x1F900 && c <= 0x1F9FF) || (c >= 0x20000 && c <= 0x3FFFD);
}

int charWidth(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_Enclosing:
    case QChar::Other_Format:
        return 0;
    default:
        return isWide(c) ? 2 : 1;
    }
}

// The code units a character takes in a QString.
qsizetype unitsOf(char32_t c)
{
    // A code point above U+FFFF is a surrogate pair in a QString, so the index moves two units;
    // otherwise left() or mid() would split the pair.
    return c > 0xFFFF ? 2 : 1;
}

// The longest start of text in at most width columns, with its width.
QString leading(const QString &text, int width, int *taken)
{
    int used = 0;
    qsizetype end = 0;
    for (const char32_t c : text.toUcs4()) {
        const int w = charWidth(c);
        // It stops at the first character that overflows, so a wide character at the edge leaves
        // one column unused and taken may fall short of width.
        if (used + w > width)
            break;
        used += w;
        end += unitsOf(c);
    }
    *taken = used;
    return text.left(end);
}

// The longest end of text in at most width columns.
QString trailing(const QString &text, int width)
{
    const QList<uint> characters = text.toUcs4();
    int used = 0;
    qsizetype start = text.size();
    for (auto it = characters.crbegin(); it != characters.crend(); ++it) {
        const int w = charWidth(*it);
        if (used + w > width)
            break;
        used += w;
        start -= unitsOf(*it);
    }
    return text.mid(start);
}

} // namespace

int displayWidth(const QString &text)
{
    int width = 0;
    for (const char32_t c : text.toUcs4())
        width += charWidth(c);
    return width;
}

QString padToWidth(const QString &text, int width)
{
    const int shown = displayWidth(text);
    return shown >= width ? text : text + QString(width - shown, u' ');
}

QString cutToWidth(const QString &text, int width)
{
    int taken = 0;
    // A negative width counts as zero and gives an empty text.
    return leading(text, qMax(width, 0), &taken);
}

QString elideToWidth(const QString &text, int width)
{
    if (displayWidth(text) <= width)
        return text;
    static const QString dots = QStringLiteral("...");
    // Three columns or fewer leave no room for both the dots and any text.
    if (width <= dots.size())
        return cutToWidth(text, width);
    const int room = width - int(dots.size());
    int taken = 0;
    // With width 10, room is 7 and the start gets 4 columns. If a wide character stops the start
    // at 3, the end gets 7 - 3 = 4, so the total still fits.
    const QString start = leading(text, room - room / 2, &taken);
    return start + dots + trailing(text, room - taken);
}
