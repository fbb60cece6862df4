/*
 * Escapes, character by character, whatever a terminal would act on rather than show, leaving
 * printable characters untouched.
 */
#include "cli/console/terminal_text.h"

#include "platform/file_name.h"

namespace {

QString hex(unsigned value, int digits)
{
    return QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0'));
}

} // namespace

QString terminalText(const QString &text)
{
    QString shown;
    shown.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\n')
            shown += QStringLiteral("\\n");
        else if (u == u'\r')
            shown += QStringLiteral("\\r");
        else if (u == u'\t')
            shown += QStringLiteral("\\t");
        else if (u < 0x20 || u == 0x7F)
            shown += QStringLiteral("\\x") + hex(u, 2);
        else if (u >= 0x80 && u <= 0x9F)
            shown += QStringLiteral("\\u") + hex(u, 4);
        else if (isUndecodableByte(u))
            shown += QStringLiteral("\\x") + hex(u & 0xFF, 2);
        else
            shown += c;
    }
    return shown;
}
