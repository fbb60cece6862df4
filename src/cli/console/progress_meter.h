#pragma once

#include "download/download_observer.h"
#include "station/progress_figures.h"

#include <QString>
#include <QtGlobal>

// One line: what is sent, a bar, lines done and remaining, percent, line rate
// and time left, for example
// "FLASH  [#####---------------]  16/64 lines, 48 remaining, 25%, 32.0 lines/s, 0:02 left".
QString formatProgress(const QString &what, const ProgressFigures &figures);
// The same line in at most columns - 1 columns, for a terminal of that width:
// it gives up, as the room requires, the lines remaining, half the bar, the
// bar, the line rate, and then the end of what is left.
QString fitProgress(const QString &what, const ProgressFigures &figures, int columns);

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
