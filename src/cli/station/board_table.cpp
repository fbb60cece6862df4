/*
 * Widths are counted by displayWidth on the terminalText form of each name, so escaped and wide
 * characters line up. boardLabelWidth and boardLine shape the running lines; boardTable pads
 * device and outcome on the right and right-aligns the seconds.
 */
#include "cli/station/board_table.h"

#include "cli/console/display_width.h"
#include "cli/console/terminal_text.h"

#include <algorithm>

namespace {

constexpr int Gap = 2;

int widest(const QStringList &column)
{
    int width = 0;
    for (const QString &text : column)
        width = std::max(width, displayWidth(text));
    return width;
}

} // namespace

int boardLabelWidth(const QStringList &ports, int columns)
{
    QStringList shown;
    for (const QString &port : ports)
        shown << terminalText(port);
    const int width = widest(shown);
    // Ports 30 columns wide on a 50-column terminal give min(30, 25) = 25, and boardLine elides
    // longer names to that.
    return columns > 0 ? std::min(width, columns / 2) : width;
}

QString boardLine(const QString &port, int labelWidth, const QString &text)
{
    return padToWidth(elideToWidth(terminalText(port), labelWidth), labelWidth) + QString(Gap, u' ')
        + terminalText(text);
}

QStringList boardTable(const QList<BoardRow> &rows, int columns)
{
    QStringList ports{QStringLiteral("port")};
    QStringList devices{QStringLiteral("device")};
    QStringList outcomes{QStringLiteral("outcome")};
    QStringList seconds{QStringLiteral("seconds")};
    for (const BoardRow &row : rows) {
        ports << terminalText(row.port);
        devices << terminalText(row.device);
        outcomes << terminalText(row.outcome);
        seconds << QString::number(row.seconds, 'f', 2);
    }
    const int others = widest(devices) + Gap + widest(outcomes) + Gap + widest(seconds);
    int portWidth = widest(ports);
    // On a terminal a line that wraps breaks every column after it: a long
    // port name (/dev/serial/by-id/...) gives up its middle first.
    if (columns > 0 && portWidth + Gap + others > columns - 1)
        portWidth = std::max(int(ports.constFirst().size()), columns - 1 - Gap - others);
    QStringList lines;
    for (qsizetype i = 0; i < ports.size(); ++i) {
        const QString secondsText = seconds.at(i);
        lines << padToWidth(elideToWidth(ports.at(i), portWidth), portWidth + Gap)
                + padToWidth(devices.at(i), widest(devices) + Gap) + padToWidth(outcomes.at(i), widest(outcomes) + Gap)
                + QString(widest(seconds) - displayWidth(secondsText), u' ') + secondsText;
    }
    return lines;
}
