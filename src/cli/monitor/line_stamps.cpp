#include "cli/monitor/line_stamps.h"

QByteArray LineStamps::stamped(const QByteArray &chunk, const QTime &now)
{
    const QByteArray mark = stamp(now);
    QByteArray out;
    out.reserve(chunk.size() + mark.size());
    for (const char byte : chunk) {
        if (m_lineBegins)
            out += mark;
        out += byte;
        // A line ends at LF, whether the target sends CR LF or LF alone; a
        // lone CR redraws the same line and keeps its stamp.
        m_lineBegins = byte == '\n';
    }
    return out;
}

QByteArray LineStamps::stamp(const QTime &now)
{
    return QByteArrayLiteral("[") + now.toString(QStringLiteral("HH:mm:ss.zzz")).toLatin1() + QByteArrayLiteral("] ");
}
