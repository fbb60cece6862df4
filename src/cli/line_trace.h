#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QString>

// A transcript of everything that crosses the serial line, both directions,
// each piece on a line of its own with the time since the trace began:
//     0.052310 > @&$
//     0.061877 < ?V1.3
// Printable characters stand as they are; others as \r, \n or \xNN, and a
// backslash as \\. Each line is flushed at once, so a run that is killed
// leaves its trace up to that moment.
class LineTrace
{
public:
    // Fails (false, with a reason) when the file cannot be written.
    bool open(const QString &path, QString *error);
    void record(bool sent, const QByteArray &bytes);
    // A line of the program's own, such as where the run ended.
    void note(const QString &text);

    static QByteArray escaped(const QByteArray &bytes);

private:
    QFile m_file;
    QElapsedTimer m_since;
};
