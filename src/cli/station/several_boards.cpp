#include "cli/station/several_boards.h"

#include "cli/station/board_job_of.h"
#include "cli/station/board_lines.h"
#include "cli/station/board_table.h"
#include "cli/options/cli_job.h"
#include "cli/options/port_choice_of.h"
#include "cli/run/job_files.h"
#include "station/board_supervisor.h"
#include "station/run_record.h"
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

// One board: its port, what its line shows, and how it ended.
struct Board : BoardView
{
    BoardOutcome outcome;
};

// The run's job, its files read once for every board. A file that cannot
// be sent is left to each board, which says so in its record, as a single
// run does.
FlashJob jobWithFilesRead(FlashJob job, ConsoleOutput &console)
{
    const JobFilesRead read = readJobFiles(job);
    if (!read.ok())
        job.files.clear();
    else if (job.line.verbose) {
        for (const QString &note : read.notes)
            console.error(Name + note);
    }
    return job;
}

// The record of a board that no process was started for: the settings file
// could not be used, as each board's own run would have recorded it.
BoardOutcome settingsError(const QString &port, const QString &problem)
{
    const std::optional<PortChoice> choice = portChoiceOfValue(port);
    RunRecord::Context context;
    context.port = choice && choice->kind == PortChoice::Kind::ComNumber ? comPortName(choice->comNumber) : port;
    context.exitStatus = ExitCode::FileError;
    context.outcome = QStringLiteral("settings_error");
    context.message = problem;
    return boardOutcomeOf(RunRecord().toJson(context), ExitCode::FileError, context.port, 0);
}

// Starts the process of each board; loop ends when the last one has ended.
void startBoards(BoardSupervisor &supervisor, const FlashJob &job, const QList<Board *> &boards, BoardLines &lines,
                 QEventLoop &loop)
{
    auto running = std::make_shared<int>(int(boards.size()));
    for (qsizetype i = 0; i < boards.size(); ++i) {
        Board *board = boards.at(i);
        BoardSupervisor::Listener listener;
        listener.errorLine = [&lines, board](const QString &line) {
            if (!lines.terminal())
                lines.note(*board, line);
        };
        listener.event = [&lines, board](const BoardEvent &event) {
            board->follow(event);
            if (event.kind == BoardEvent::Kind::Line && lines.terminal())
                lines.keep(*board, event.text);
        };
        listener.ended = [&loop, board, running](const BoardOutcome &outcome) {
            board->outcome = outcome;
            if (--*running == 0)
                loop.quit();
        };
        // Each --port was read as a port when the options were.
        const PortChoice port = portChoiceOfValue(board->port).value_or(PortChoice());
        supervisor.start(board->port, boardJobOf(job, port, int(i) + 1), listener);
    }
}

// Ctrl-C, SIGTERM or SIGHUP: passed on once, so that every board stops
// before its next line.
void passOnSignals(QTimer &watch, SignalCancel &ctrlC, ConsoleOutput &console, BoardSupervisor &supervisor)
{
    watch.setInterval(SignalPollMs);
    QObject::connect(&watch, &QTimer::timeout, [&watch, &ctrlC, &console, &supervisor] {
        if (!ctrlC.requested())
            return;
        watch.stop();
        console.error(Name + QStringLiteral("stopping every board before its next line"));
        supervisor.stopAll();
    });
    watch.start();
}

// The station's own bound: a board still running a second after --timeout
// is ended.
void boundBoards(QTimer &bound, const RunDeadline &deadline, double timeoutSeconds, ConsoleOutput &console,
                 BoardSupervisor &supervisor)
{
    bound.setSingleShot(true);
    bound.setTimerType(Qt::PreciseTimer);
    QObject::connect(&bound, &QTimer::timeout, [timeoutSeconds, &console, &supervisor] {
        console.error(Name + QStringLiteral("--timeout %1 s has passed; ending the boards still running")
                                 .arg(timeoutSeconds));
        supervisor.killAll(BoardSupervisor::Ending::TimedOut);
    });
    const auto left = deadline.due() + BoardsEndedAfter - RunDeadline::Clock::now();
    bound.start(std::max(std::chrono::milliseconds(0), std::chrono::duration_cast<std::chrono::milliseconds>(left)));
}

// What the boards' run is watched with.
struct Watch
{
    ConsoleOutput &console;
    SignalCancel &ctrlC;
    const RunDeadline *deadline;
};

// Each board's process, from the first start to the last end, its line on
// standard error meanwhile.
void runBoards(const FlashRequest &flash, const FlashJob &job, const QList<Board *> &boards, const Watch &watch)
{
    const QList<BoardView *> views(boards.cbegin(), boards.cend());
    BoardLines lines(watch.console, views, watch.console.errorIsTerminal() && !flash.output.quiet);
    BoardSupervisor supervisor(QCoreApplication::applicationFilePath());
    QEventLoop loop;
    startBoards(supervisor, job, boards, lines, loop);

    QTimer redraw;
    redraw.setInterval(TerminalRedrawMs);
    QObject::connect(&redraw, &QTimer::timeout, [&lines] { lines.draw(); });
    redraw.start();
    QTimer signalWatch;
    passOnSignals(signalWatch, watch.ctrlC, watch.console, supervisor);
    QTimer boardsBound;
    if (watch.deadline)
        boundBoards(boardsBound, *watch.deadline, flash.timeoutSeconds.value_or(0), watch.console, supervisor);
    // A board that could not be started has ended already.
    if (supervisor.anyRunning())
        loop.exec();
    redraw.stop();
    lines.draw();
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
int finishStation(const OutputPlan &output, ConsoleOutput &console, RecordOutput &log, const QList<Board *> &boards,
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
    if (output.json && console.errorIsTerminal())
        columns = console.errorColumns();
    else if (!output.json && console.outputIsTerminal())
        columns = console.outputColumns();
    const QStringList table = boardTable(tableRows(boards), columns);
    if (output.json) {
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

int runSeveralBoards(const FlashRequest &flash, const RunDeadline *deadline)
{
    ConsoleOutput console(flash.output.quiet);
    // The log takes one line per board; standard output the whole.
    RecordOutput log(flash.output.logFile, false);
    QString error;
    if (!log.open(&error)) {
        console.error(Name + error);
        return ExitCode::FileError;
    }
    SignalCancel ctrlC;
    QElapsedTimer since;
    since.start();
    std::vector<std::unique_ptr<Board>> owned;
    QList<Board *> boards;
    for (const QString &port : flash.ports) {
        owned.push_back(std::make_unique<Board>());
        owned.back()->port = port;
        boards.append(owned.back().get());
    }
    if (flash.job) {
        runBoards(flash, jobWithFilesRead(*flash.job, console), boards,
                  {.console = console, .ctrlC = ctrlC, .deadline = deadline});
    } else {
        console.error(Name + flash.settingsProblem);
        for (Board *board : boards)
            board->outcome = settingsError(board->port, flash.settingsProblem);
    }
    return finishStation(flash.output, console, log, boards, since);
}
