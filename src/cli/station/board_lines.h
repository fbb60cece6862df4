#pragma once

#include "station/board_events.h"
#include "cli/console/progress_meter.h"

#include <QList>
#include <QString>
#include <optional>

class ConsoleOutput;

// What the line of one board of a station shows: its port, and its state
// or the progress of the file being sent.
struct BoardView
{
    QString port;
    QString status = QStringLiteral("starting");
    QString fileLabel;
    std::optional<ProgressFigures> progress; // while a file is sent

    // What the board's own event changes in its line.
    void follow(const BoardEvent &event);
};

// The lines of the boards on standard error. On a terminal: one line per
// board, redrawn in place, each fitting the terminal's width; a line that
// must stay (a failure, a question's answer, a board's result) goes above
// them. Elsewhere: every line a board writes, labelled with its port.
class BoardLines
{
public:
    BoardLines(ConsoleOutput &console, const QList<BoardView *> &boards, bool terminal);

    bool terminal() const { return m_terminal; }

    void draw();
    // A line that stays, above the boards' lines on a terminal.
    void keep(const BoardView &board, const QString &line);
    // A line that stays, as it stands (a station's result line).
    void keep(const QString &line);
    // A line of the board's own, labelled with its port (not on a terminal).
    void note(const BoardView &board, const QString &line);

private:
    QStringList ports() const;
    QByteArray moveUp() const;

    ConsoleOutput &m_console;
    QList<BoardView *> m_boards;
    bool m_terminal;
    bool m_drawn = false;
};
