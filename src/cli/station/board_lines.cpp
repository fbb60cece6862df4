/*
 * BoardView holds what one board's line shows, updated by follow() from each board event;
 * BoardLines writes every view on standard error. On a terminal, draw() moves the cursor up over
 * the block drawn before and rewrites each line, clearing its tail, and keep() writes a lasting
 * line in the block's place, then draws the block afresh below it.
 */
#include "cli/station/board_lines.h"

#include "cli/station/board_table.h"
#include "cli/console/console_output.h"
#include "cli/console/display_width.h"
#include "cli/console/terminal_text.h"

void BoardView::follow(const BoardEvent &event)
{
    switch (event.kind) {
    case BoardEvent::Kind::Status:
        status = event.text;
        // A status drops the figures, so the line shows the status until a File event brings
        // progress again.
        progress.reset();
        break;
    case BoardEvent::Kind::File:
        fileLabel = event.text;
        progress = event.figures;
        break;
    case BoardEvent::Kind::Progress:
        progress = event.figures;
        break;
    case BoardEvent::Kind::Line:
        break;
    }
}

BoardLines::BoardLines(ConsoleOutput &console, const QList<BoardView *> &boards, bool terminal)
    : m_console(console)
    , m_boards(boards)
    , m_terminal(terminal)
{
}

void BoardLines::draw()
{
    if (!m_terminal)
        return;
    const int columns = m_console.errorColumns();
    const int labelWidth = boardLabelWidth(ports(), columns);
    const int room = columns - labelWidth - 2; // what fitProgress fills, its last column free
    QByteArray bytes = moveUp();
    for (const BoardView *board : std::as_const(m_boards)) {
        // The status is cut to one column less than room, leaving the last column empty as
        // fitProgress does.
        const QString text = board->progress ? fitProgress(board->fileLabel, *board->progress, room)
                                             : cutToWidth(terminalText(board->status), room - 1);
        bytes += '\r' + boardLine(board->port, labelWidth, text).toLocal8Bit() + "\x1b[K\n";
    }
    m_drawn = true;
    m_console.rawError(bytes);
}

void BoardLines::keep(const BoardView &board, const QString &line)
{
    keep(boardLine(board.port, boardLabelWidth(ports(), m_console.errorColumns()), line));
}

void BoardLines::keep(const QString &line)
{
    m_console.rawError(moveUp() + '\r' + line.toLocal8Bit() + "\x1b[K\n");
    // The cursor now sits below the kept line, where the block is drawn anew, so draw() must not
    // move up first.
    m_drawn = false;
    draw();
}

void BoardLines::note(const BoardView &board, const QString &line)
{
    // A width of 0 pads to the widest port, without the half-terminal bound.
    m_console.note(boardLine(board.port, boardLabelWidth(ports(), 0), line));
}

QStringList BoardLines::ports() const
{
    QStringList names;
    for (const BoardView *board : m_boards)
        names << board->port;
    return names;
}

QByteArray BoardLines::moveUp() const
{
    return m_drawn ? "\x1b[" + QByteArray::number(m_boards.size()) + 'A' : QByteArray();
}
