#pragma once

#include "platform/output_file.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

// A transcript of everything that crosses the serial line, both directions,
// each piece on a line of its own with the time since the trace began:
//     0.052310 > @&$
//     0.061877 < ?V1.3
// Printable characters stand as they are; others as \r, \n or \xNN, and a
// backslash as \\. Each line is written at once, so a run that is killed
// leaves its trace up to that moment. A line is written whole or not at all;
// after the first line that cannot be written (a full disk) the trace stops,
// and failure() says where and why, for the run to report.
class LineTrace
{
public:
    // Fails (false, with a reason) when the file cannot be written.
    bool open(const QString &path, QString *error);
    void record(bool sent, const QByteArray &bytes);
    // A line of the program's own, such as where the run ended.
    void note(const QString &text);
    // Empty while every line was written.
    QString failure() const { return m_failure; }

    static QByteArray escaped(const QByteArray &bytes);

private:
    QByteArray stamp() const;
    void put(const QByteArray &line);

    OutputFile m_file;
    QElapsedTimer m_since;
    QString m_failure;
};
