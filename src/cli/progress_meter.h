#pragma once

#include <QString>
#include <QtGlobal>

// The figures of one file being sent.
struct ProgressFigures
{
    int total = 0;        // lines to send
    int done = 0;         // lines sent
    qint64 elapsedMs = 0; // since the first line went out
};

// The figures of a file of `lines` lines (empty ones included) of which
// `done` have been sent.
ProgressFigures progressOfFile(int lines, int done, qint64 elapsedMs);

// One line: what is sent, a bar, lines done and remaining, percent, line rate
// and time left, for example
// "FLASH  [#####---------------]  16/64 lines, 48 remaining, 25%, 32.0 lines/s, 0:02 left".
QString formatProgress(const QString &what, const ProgressFigures &figures);

// When standard error is not a terminal the bar is printed as occasional
// plain lines: at the start, whenever another tenth of the file is done or
// ten seconds have passed, and at the end.
class PlainProgressSchedule
{
public:
    // True when a line is due now; remembers that it was printed.
    bool due(const ProgressFigures &figures, bool final);

private:
    bool m_started = false;
    int m_lastTenth = 0;
    qint64 m_lastMs = 0;
};
