/*
 * Runs each board's download as a child process keyed by the board's name, and passes that
 * process's events on to the board's own listener. stop() sends SIGTERM once and arms the board's
 * timer, which sends SIGKILL after the stop bound. kill() sends SIGKILL at once and sets how an
 * end without a record is named. An ended board leaves the map before its listener hears of it, so
 * the name can be started again from there. Its entry lives on in m_ended until a zero-length
 * timer drops it.
 */
#include "station/board_supervisor.h"

#include "station/board_process.h"
#include "station/board_result.h"
#include "station/job_codec.h"

#include <csignal>

struct BoardSupervisor::Board
{
    std::unique_ptr<BoardProcess> process;
    Listener listener;
    // What the record of a process that leaves none says of its port and rate.
    QString lostPort;
    int lostBaud = 0;
    bool stopping = false;
    // Read only when the process ends, to choose timed_out over lost for a process that left no
    // record.
    Ending ending = Ending::Lost;
    QTimer stopBound;
};

BoardSupervisor::BoardSupervisor(const QString &program)
    : m_program(program)
{
    m_drop.setSingleShot(true);
    QObject::connect(&m_drop, &QTimer::timeout, [this] { m_ended.clear(); });
}

// A board still running is killed as its process goes (board_process.h), and
// its listener is told nothing.
BoardSupervisor::~BoardSupervisor() = default;

bool BoardSupervisor::start(const QString &board, const FlashJob &job, Listener listener)
{
    if (m_boards.count(board) != 0)
        return false;
    auto owned = std::make_unique<Board>();
    Board *const entry = owned.get();
    entry->listener = std::move(listener);
    entry->lostPort = job.port.shownAs.isEmpty() ? board : job.port.shownAs;
    entry->lostBaud = job.line.baudRate;
    entry->stopBound.setSingleShot(true);
    // The lambda holds the raw entry, but the timer is a member of that same entry, so it cannot
    // fire once the entry is gone.
    QObject::connect(&entry->stopBound, &QTimer::timeout, [entry] { entry->process->signal(SIGKILL); });

    BoardProcess::Listener heard;
    // Each callback of the front end's listener may be empty; an empty std::function is skipped
    // rather than called.
    heard.started = [entry] {
        if (entry->listener.started)
            entry->listener.started();
    };
    heard.errorLine = [entry](const QString &line) {
        if (entry->listener.errorLine)
            entry->listener.errorLine(line);
    };
    heard.event = [entry](const BoardEvent &event) {
        if (entry->listener.event)
            entry->listener.event(event);
    };
    // Holds the name, not the entry, so ended() finds the board through the map and ignores a name
    // already erased.
    heard.ended = [this, board] { ended(board); };
    entry->process = std::make_unique<BoardProcess>(m_program, QStringList{QString::fromLatin1(BoardJobArgument)},
                                                    encodeFlashJob(job), std::move(heard));
    // Inserted before start(): a process that fails to start calls ended() from within start(),
    // and ended() must find the entry in the map.
    m_boards.emplace(board, std::move(owned));
    // A process that cannot be started ends here and now; the entry stays
    // alive until the events run again.
    entry->process->start();
    return true;
}

BoardSupervisor::Board *BoardSupervisor::running(const QString &board) const
{
    const auto found = m_boards.find(board);
    return found == m_boards.end() ? nullptr : found->second.get();
}

bool BoardSupervisor::isRunning(const QString &board) const
{
    return running(board) != nullptr;
}

qint64 BoardSupervisor::processId(const QString &board) const
{
    const Board *entry = running(board);
    return entry ? entry->process->processId() : 0;
}

void BoardSupervisor::stop(const QString &board)
{
    Board *entry = running(board);
    // std::exchange returns the old flag, so a second stop() of the same board sends no second
    // SIGTERM and does not restart the bound.
    if (!entry || std::exchange(entry->stopping, true))
        return;
    entry->process->signal(SIGTERM);
    entry->stopBound.start(m_stopBound);
}

void BoardSupervisor::stopAll()
{
    QStringList boards;
    for (const auto &[board, entry] : m_boards)
        boards << board;
    for (const QString &board : boards)
        stop(board);
}

void BoardSupervisor::kill(const QString &board, Ending as)
{
    Board *entry = running(board);
    if (!entry)
        return;
    entry->ending = as;
    entry->process->signal(SIGKILL);
}

void BoardSupervisor::killAll(Ending as)
{
    for (const auto &[board, entry] : m_boards) {
        entry->ending = as;
        entry->process->signal(SIGKILL);
    }
}

void BoardSupervisor::ended(const QString &board)
{
    const auto found = m_boards.find(board);
    if (found == m_boards.end())
        return;
    Board *entry = found->second.get();
    entry->stopBound.stop();
    // Moved out before the listener runs. The listener may start the same name again, which needs
    // the map entry gone. Meanwhile the entry and its BoardProcess, whose callback is still on the
    // stack, must stay alive.
    m_ended.push_back(std::move(found->second));
    m_boards.erase(found);
    // A zero timeout fires only once control is back in the event loop, after this callback and
    // the process's have returned.
    m_drop.start(0);
    const BoardOutcome outcome =
        boardOutcome(*entry->process, entry->lostPort, entry->lostBaud, entry->ending == Ending::TimedOut);
    if (entry->listener.ended)
        entry->listener.ended(outcome);
}
