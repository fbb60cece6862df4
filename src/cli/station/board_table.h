#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The lines of a station: a line per board while they run, a table of the
// outcomes at the end. Columns line up by the columns a terminal gives each
// text (display_width.h), whatever the ports are called: escaped control
// characters, letters beyond ASCII and wide characters included.

struct BoardRow
{
    QString port;
    QString device;
    QString outcome; // "success (0)"
    double seconds = 0;
};

// The heading and a line per board, in the order given, without line ends.
// columns > 0: the table goes to a terminal that wide, and a port name too
// long for a line to fit is shortened in its middle; 0: names stay whole.
QStringList boardTable(const QList<BoardRow> &rows, int columns);

// How wide the port column of the lines of the boards is: the widest port
// name, within half a terminal of columns (0: no bound).
int boardLabelWidth(const QStringList &ports, int columns);
// "PORT  text": a board's line, its port padded (and shortened when it is
// wider) to labelWidth columns.
QString boardLine(const QString &port, int labelWidth, const QString &text);
