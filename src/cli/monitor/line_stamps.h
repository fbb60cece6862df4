#pragma once

#include <QByteArray>
#include <QTime>

// The time stamps of --monitor-timestamps: each line the target sends
// starts with the time of day its first byte arrived, "[12:34:56.789] ".
// Nothing is held back: a partial line is shown at once, and the stamp of
// the next line comes with the first byte after its line end.
class LineStamps
{
public:
    // The bytes of one chunk as they arrived at now, with a stamp before
    // each line that begins in it.
    QByteArray stamped(const QByteArray &chunk, const QTime &now);

    // "[12:34:56.789] "
    static QByteArray stamp(const QTime &now);

private:
    bool m_lineBegins = true;
};
