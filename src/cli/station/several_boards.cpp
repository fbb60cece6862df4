#include "cli/station/several_boards.h"

#include "cli/station/board_lines.h"
#include "station/board_process.h"
#include "station/board_result.h"
#include "cli/station/board_table.h"
#include "cli/options/cli_options.h"
#include "cli/console/console_output.h"
#include "station/exit_codes.h"
#include "cli/output/record_output.h"
#include "cli/output/run_deadline.h"
#include "cli/console/signal_cancel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <memory>
#include <optional>
#include <vector>

namespace {

const QString Name = QStringLiteral("tarnwick-cli: ");
constexpr int TerminalRedrawMs = 200;
constexpr int SignalPollMs = 100;

// How long after the bound a board still running is ended by the station:
// each board ends itself a second after it at the latest (run_deadline.h).
constexpr std::chrono::milliseconds BoardsEndedAfter{1000};

// One board: its port, its process, and what its line shows.
struct Board : BoardView
{
    std::unique_ptr<BoardProcess> process;
    bool endedForTimeout = false;
    BoardOutcome outcome;
};

// The board's exit status and record once its process has ended.
void judge(Board &board, int lostBaud)
{
    board.outcome = boardOutcome(*board.process, board.port, lostBaud, board.endedForTimeout);
}

// Starts the process of each board; loop ends when the last one has ended.
void startBoards(const CliOptions &options, const QList<Board *> &boards, BoardLines &lines, QEventLoop &loop,
                 int lostBaud)
{
    auto running = std::make_shared<int>(int(boards.size()));
    for (qsizetype i = 0; i < boards.size(); ++i) {
        Board *board = boards.at(i);
        BoardProcess::Listener listener;
        listener.errorLine = [&lines, board](const QString &line) {
            if (!lines.terminal())
                lines.note(*board, line);
        };
        listener.event = [&lines, board](const BoardEvent &event) {
            board->follow(event);
            if (event.kind == BoardEvent::Kind::Line && lines.terminal())
                lines.keep(*board, event.text);
        };
        listener.ended = [&loop, board, running, lostBaud] {
            judge(*board, lostBaud);
            if (--*running == 0)
                loop.quit();
        };
        board->process = std::make_unique<BoardProcess>(QCoreApplication::applicationFilePath(),
                                                        boardArguments(options, board->port, int(i) + 1), listener);
    }
    for (Board *board : boards)
        board->process->start();
}

// Ctrl-C, SIGTERM or SIGHUP: passed on once, so that every board stops
// before its next line.
void passOnSignals(QTimer &watch, SignalCancel &ctrlC, ConsoleOutput &console, const QList<Board *> &boards)
{
    watch.setInterval(SignalPollMs);
    QObject::connect(&watch, &QTimer::timeout, [&watch, &ctrlC, &console, &boards] {
        if (!ctrlC.requested())
            return;
        watch.stop();
        console.error(Name + QStringLiteral("stopping every board before its next line"));
        for (Board *board : boards)
            board->process->signal(SIGTERM);
    });
    watch.start();
}

// The station's own bound: a board still running a second after --timeout
// is ended.
void boundBoards(QTimer &bound, const RunDeadline &deadline, double timeoutSeconds, ConsoleOutput &console,
                 const QList<Board *> &boards)
{
    bound.setSingleShot(true);
    bound.setTimerType(Qt::PreciseTimer);
    QObject::connect(&bound, &QTimer::timeout, [timeoutSeconds, &console, &boards] {
        console.error(Name + QStringLiteral("--timeout %1 s has passed; ending the boards still running")
                                 .arg(timeoutSeconds));
        for (Board *board : boards) {
            if (!board->process->hasEnded()) {
                board->endedForTimeout = true;
                board->process->signal(SIGKILL);
            }
        }
    });
    const auto left = deadline.due() + BoardsEndedAfter - RunDeadline::Clock::now();
    bound.start(std::max(std::chrono::milliseconds(0), std::chrono::duration_cast<std::chrono::milliseconds>(left)));
}

QList<BoardRow> tableRows(const QList<Board *> &boards)
{
    QList<BoardRow> rows;
    for (const Board *board : boards) {
        const BoardOutcome &outcome = board->outcome;
        rows.append({.port = board->port,
                     .device = outcome.device.isEmpty() ? QStringLiteral("-") : outcome.device,
                     .outcome = QStringLiteral("%1 (%2)").arg(outcome.outcome).arg(outcome.exitStatus),
                     .seconds = outcome.seconds});
    }
    return rows;
}

// The records to the log, the table and, with --json, the whole as one
// object; the station's exit status.
int finishStation(const CliOptions &options, ConsoleOutput &console, RecordOutput &log, const QList<Board *> &boards,
                  const QElapsedTimer &since)
{
    int exitStatus = ExitCode::Success;
    bool recordLost = false;
    QJsonArray records;
    for (Board *board : boards) {
        if (exitStatus == ExitCode::Success && !board->outcome.passed())
            exitStatus = board->outcome.exitStatus;
        QString error;
        QJsonObject record = board->outcome.record;
        if (!log.put(console, record, &error)) {
            console.error(Name + error);
            recordLost = true;
        }
        records.append(record);
    }
    if (recordLost)
        exitStatus = recordLostStatus(exitStatus);
    // The table goes where the final message would go: to a terminal it fits.
    int columns = 0;
    if (options.json && console.errorIsTerminal())
        columns = console.errorColumns();
    else if (!options.json && console.outputIsTerminal())
        columns = console.outputColumns();
    const QStringList table = boardTable(tableRows(boards), columns);
    if (options.json) {
        for (const QString &line : table)
            console.note(line);
        QJsonObject whole;
        whole.insert(QStringLiteral("exit_status"), exitStatus);
        whole.insert(QStringLiteral("seconds"), double(since.elapsed()) / 1000.0);
        whole.insert(QStringLiteral("boards"), records);
        console.raw(QJsonDocument(whole).toJson(QJsonDocument::Compact) + '\n');
    } else {
        for (const QString &line : table)
            console.result(line);
    }
    return exitStatus;
}

} // namespace

QStringList boardArguments(const CliOptions &options, const QString &port, int board)
{
    static const QStringList dropped{QStringLiteral("port"),          QStringLiteral("json"),
                                     QStringLiteral("log"),           QStringLiteral("trace"),
                                     QStringLiteral("station"),       QStringLiteral("station-count"),
                                     QStringLiteral("station-gap")};
    QStringList result;
    for (const CliOptions::Given &given : options.givenOptions) {
        if (dropped.contains(given.name))
            continue;
        // One word each, so that a value that starts with a dash stays a value.
        const QString dashes = given.name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--");
        result << dashes + given.name + (given.value ? u'=' + *given.value : QString());
    }
    // A station keeps every board's record, in its default store when
    // none is named.
    if (options.station && !options.records)
        result << QStringLiteral("--records=sqlite:") + defaultStoreLocation().path;
    result << QStringLiteral("--port=") + port << QStringLiteral("--json");
    if (!options.traceFile.isEmpty())
        result << QStringLiteral("--trace=") + options.traceFile + u'.' + QString::number(board);
    return result;
}

int runSeveralBoards(const CliOptions &options, const RunDeadline *deadline)
{
    ConsoleOutput console(options.quiet);
    // The log takes one line per board; standard output the whole.
    RecordOutput log(options.logFile, false);
    QString error;
    if (!log.open(&error)) {
        console.error(Name + error);
        return ExitCode::FileError;
    }
    // What a board's own record would say of its rate, for a board that
    // leaves none; unknown when the settings file cannot be read (each board
    // then says so itself).
    const std::optional<Settings> settings = settingsOfRun(options);
    const int lostBaud = settings ? baudRateOfRun(options, *settings) : 0;

    SignalCancel ctrlC;
    QElapsedTimer since;
    since.start();
    std::vector<std::unique_ptr<Board>> owned;
    QList<Board *> boards;
    for (const QString &port : options.ports) {
        owned.push_back(std::make_unique<Board>());
        owned.back()->port = port;
        boards.append(owned.back().get());
    }
    const QList<BoardView *> views(boards.cbegin(), boards.cend());
    BoardLines lines(console, views, console.errorIsTerminal() && !options.quiet);
    QEventLoop loop;
    startBoards(options, boards, lines, loop, lostBaud);

    QTimer redraw;
    redraw.setInterval(TerminalRedrawMs);
    QObject::connect(&redraw, &QTimer::timeout, [&lines] { lines.draw(); });
    redraw.start();
    QTimer signalWatch;
    passOnSignals(signalWatch, ctrlC, console, boards);
    QTimer boardsBound;
    if (deadline)
        boundBoards(boardsBound, *deadline, *options.timeoutSeconds, console, boards);
    if (std::any_of(boards.begin(), boards.end(), [](const Board *board) { return !board->process->hasEnded(); }))
        loop.exec();
    redraw.stop();
    lines.draw();
    return finishStation(options, console, log, boards, since);
}
