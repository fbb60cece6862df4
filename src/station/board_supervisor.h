#pragma once

#include "station/board_events.h"
#include "station/board_outcome.h"
#include "station/flash_job.h"

#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <vector>

// The one argument a board's process is started with: it reads its job from
// its standard input (job_codec.h) instead of a command line.
inline constexpr char BoardJobArgument[] = "--board-job";

// The boards of a front end (several boards at once, a station's ports, a
// station's window), each flashed by a process of its own, so that a board
// whose device hangs, whose port vanishes or whose download fails in any way
// cannot disturb another: the engine, the signal handling and the port lock
// are each process's own. Each process is the program given (tarnwick-cli)
// started as `PROGRAM --board-job`, and is handed its job whole, as the
// codec's bytes on its standard input; nothing of the job is rebuilt into
// options. It reports its state and progress on a pipe of its own, and its
// record on its standard output at the end, read here into a typed outcome.
//
// A board's process is in a process group of its own, so that Ctrl-C at the
// terminal reaches the front end alone, which stops the boards once; and it
// is ended with the front end, should that die.
class BoardSupervisor
{
public:
    struct Listener
    {
        std::function<void()> started;                       // its process runs
        std::function<void(const BoardEvent &event)> event;  // state, file, progress, a line to keep
        std::function<void(const QString &line)> errorLine;  // a line of its standard error
        // How it ended. The board may be started again from here: its
        // process is dropped once the front end's events run again.
        std::function<void(const BoardOutcome &outcome)> ended;
    };

    // How a board ended at once by kill() is recorded when its process
    // leaves no record: "lost" (exit status 70), or "timed_out" (9), ended
    // for the front end's bound on the time.
    enum class Ending { Lost, TimedOut };

    // How long a board may take to stop before its process is killed.
    static constexpr std::chrono::milliseconds DefaultStopBound{10000};

    // program: what each board's process runs.
    explicit BoardSupervisor(const QString &program);
    // Kills the boards still running, without a word to their listeners.
    ~BoardSupervisor();
    BoardSupervisor(const BoardSupervisor &) = delete;
    BoardSupervisor &operator=(const BoardSupervisor &) = delete;

    // Starts the board's process with its job. board: the name the front end
    // knows it by, one process at a time each; it is also the port that the
    // record of a process that leaves none names, unless the job shows its
    // port as another (job.port.shownAs). False, and nothing started, while
    // that board's process still runs.
    bool start(const QString &board, const FlashJob &job, Listener listener);

    bool isRunning(const QString &board) const;
    bool anyRunning() const { return !m_boards.empty(); }
    // The board's process while it runs; 0 otherwise.
    qint64 processId(const QString &board) const;

    // The board stops before its next line (SIGTERM, once; its record says
    // "interrupted"), and is killed should it still run after the stop
    // bound.
    void stop(const QString &board);
    void stopAll();
    void setStopBound(std::chrono::milliseconds bound) { m_stopBound = bound; }
    // The board is ended at once (SIGKILL).
    void kill(const QString &board, Ending as = Ending::Lost);
    void killAll(Ending as);

private:
    struct Board;

    Board *running(const QString &board) const;
    void ended(const QString &board);

    QString m_program;
    std::chrono::milliseconds m_stopBound = DefaultStopBound;
    std::map<QString, std::unique_ptr<Board>> m_boards;
    // Boards whose process has ended, dropped once the events run again:
    // each ended inside its own process's callback.
    std::vector<std::unique_ptr<Board>> m_ended;
    QTimer m_drop;
};
