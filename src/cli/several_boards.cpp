#include "cli/several_boards.h"

#include "cli/cli_options.h"
#include "cli/console_output.h"
#include "cli/exit_codes.h"
#include "cli/record_output.h"
#include "cli/run_deadline.h"
#include "cli/run_record.h"
#include "cli/signal_cancel.h"
#include "cli/terminal_text.h"
#include "platform/file_name.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <memory>
#include <sys/prctl.h>
#include <unistd.h>
#include <vector>

namespace {

const QString Name = QStringLiteral("tarnwick-cli: ");
constexpr int TerminalRedrawMs = 200;
constexpr int SignalPollMs = 100;

struct Board
{
    QString port;
    std::unique_ptr<QProcess> process;
    QByteArray out;
    QByteArray errPartial;
    QString lastLine;
    int exitStatus = ExitCode::BoardLost;
    bool endedForTimeout = false;
    QJsonObject record;
    QElapsedTimer since;
    double seconds = 0;
    bool finished = false;
};

// How long after the bound a board still running is ended by the station:
// each board ends itself a second after it at the latest (run_deadline.h).
constexpr std::chrono::milliseconds BoardsEndedAfter{1000};

// The record of a board whose process left none (it crashed or was killed):
// its port, its rate, its status and its last line on standard error, in the
// shape of every other record.
QJsonObject lostRecord(const Board &board, int baud)
{
    RunRecord::Context context;
    context.port = board.port;
    context.baud = baud;
    context.exitStatus = board.exitStatus;
    if (board.exitStatus == ExitCode::TimedOut) {
        context.outcome = QStringLiteral("timed_out");
        context.message = QStringLiteral("the download process of this board was ended after --timeout: ")
            + board.lastLine;
    } else {
        context.outcome = QStringLiteral("lost");
        context.message = QStringLiteral("the download process of this board ended abnormally: ") + board.lastLine;
    }
    QJsonObject object = RunRecord().toJson(context);
    object.insert(QStringLiteral("seconds"), board.seconds);
    return object;
}

// A program and its arguments as execv() takes them, each the bytes of its
// QString (platform/file_name.h), built before the fork.
struct ExactArguments
{
    ExactArguments(const QString &program, const QStringList &arguments)
    {
        bytes << fileNameBytes(program);
        for (const QString &argument : arguments)
            bytes << fileNameBytes(argument);
        for (QByteArray &argument : bytes)
            pointers.push_back(argument.data());
        pointers.push_back(nullptr);
    }
    QByteArrayList bytes;
    std::vector<char *> pointers;
};

QString summaryTable(const QList<Board *> &boards)
{
    QStringList ports{QStringLiteral("port")};
    QStringList devices{QStringLiteral("device")};
    QStringList outcomes{QStringLiteral("outcome")};
    QStringList seconds{QStringLiteral("seconds")};
    for (const Board *board : boards) {
        ports << terminalText(board->port);
        devices << board->record.value(QStringLiteral("device")).toString(QStringLiteral("-"));
        outcomes << QStringLiteral("%1 (%2)")
                        .arg(board->record.value(QStringLiteral("outcome")).toString())
                        .arg(board->exitStatus);
        seconds << QString::number(board->record.value(QStringLiteral("seconds")).toDouble(board->seconds), 'f', 2);
    }
    const auto width = [](const QStringList &column) {
        qsizetype w = 0;
        for (const QString &text : column)
            w = qMax(w, text.size());
        return w;
    };
    QString table;
    for (qsizetype i = 0; i < ports.size(); ++i) {
        table += ports.at(i).leftJustified(width(ports) + 2) + devices.at(i).leftJustified(width(devices) + 2)
            + outcomes.at(i).leftJustified(width(outcomes) + 2) + seconds.at(i).rightJustified(width(seconds))
            + u'\n';
    }
    return table;
}

} // namespace

QStringList boardArguments(const CliOptions &options, const QString &port, int board)
{
    static const QStringList dropped{QStringLiteral("port"), QStringLiteral("json"), QStringLiteral("log"),
                                     QStringLiteral("trace")};
    QStringList result;
    for (const CliOptions::Given &given : options.givenOptions) {
        if (dropped.contains(given.name))
            continue;
        // One word each, so that a value that starts with a dash stays a value.
        const QString dashes = given.name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--");
        result << dashes + given.name + (given.value ? u'=' + *given.value : QString());
    }
    result << QStringLiteral("--port=") + port << QStringLiteral("--json");
    if (!options.traceFile.isEmpty())
        result << QStringLiteral("--trace=") + options.traceFile + u'.' + QString::number(board);
    return result;
}

int runSeveralBoards(const CliOptions &options, const RunDeadline *deadline)
{
    ConsoleOutput console(options.quiet);
    // The log takes one line per board; standard output the whole.
    CliOptions logOnly = options;
    logOnly.json = false;
    RecordOutput log(logOnly);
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
    QEventLoop loop;
    QElapsedTimer since;
    since.start();
    QList<Board *> boards;
    std::vector<std::unique_ptr<Board>> owned;
    int running = 0;
    const bool terminal = console.errorIsTerminal() && !options.quiet;
    bool blockDrawn = false;

    const auto labelled = [&](const Board &board, const QString &text) {
        qsizetype width = 0;
        for (const Board *b : std::as_const(boards))
            width = qMax(width, b->port.size());
        return terminalText(board.port.leftJustified(width) + QStringLiteral("  ") + text);
    };
    // On a terminal: one line per board, redrawn in place.
    const auto drawBlock = [&] {
        if (!terminal)
            return;
        QByteArray bytes;
        if (blockDrawn)
            bytes += "\x1b[" + QByteArray::number(boards.size()) + 'A';
        for (const Board *board : std::as_const(boards))
            bytes += '\r' + labelled(*board, board->lastLine).toLocal8Bit() + "\x1b[K\n";
        blockDrawn = true;
        console.rawError(bytes);
    };
    // On a terminal, a line that must stay (a failure, a question's answer)
    // goes above the block, which is drawn again below it.
    const auto keepLine = [&](const QString &line) {
        QByteArray bytes;
        if (blockDrawn)
            bytes += "\x1b[" + QByteArray::number(boards.size()) + 'A';
        console.rawError(bytes + '\r' + line.toLocal8Bit() + "\x1b[K\n");
        blockDrawn = false;
        drawBlock();
    };

    for (const QString &port : options.ports) {
        owned.push_back(std::make_unique<Board>());
        Board *board = owned.back().get();
        board->port = port;
        board->lastLine = QStringLiteral("starting");
        boards.append(board);
    }
    for (qsizetype i = 0; i < boards.size(); ++i) {
        Board *board = boards.at(i);
        board->process = std::make_unique<QProcess>();
        QProcess *process = board->process.get();
        process->setProgram(QCoreApplication::applicationFilePath());
        process->setArguments(boardArguments(options, board->port, int(i) + 1));
        process->setStandardInputFile(QProcess::nullDevice());
        // Out of the terminal's process group, so that Ctrl-C reaches this
        // process alone, which passes it on once; and ended with it, should
        // it die.
        // The program is started here, with its arguments as bytes: QProcess
        // would turn a byte of a file name that is not UTF-8 into U+FFFD, and
        // the board would look for another file. Should execv() fail, QProcess
        // tries the same program and reports the failure.
        const auto argv = std::make_shared<ExactArguments>(process->program(), process->arguments());
        process->setChildProcessModifier([argv] {
            ::setpgid(0, 0);
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            ::execv(argv->pointers.front(), argv->pointers.data());
        });
        QObject::connect(process, &QProcess::readyReadStandardOutput, [board] {
            board->out += board->process->readAllStandardOutput();
        });
        QObject::connect(process, &QProcess::readyReadStandardError, [&, board] {
            board->errPartial += board->process->readAllStandardError();
            qsizetype end;
            while ((end = board->errPartial.indexOf('\n')) >= 0) {
                const QString line = QString::fromLocal8Bit(board->errPartial.left(end));
                board->errPartial.remove(0, end + 1);
                if (line.trimmed().isEmpty())
                    continue;
                if (!terminal) {
                    console.note(labelled(*board, line));
                } else if (line.startsWith(Name) || line.contains(QStringLiteral("Continue with download?"))) {
                    keepLine(labelled(*board, line));
                    continue;
                }
                board->lastLine = line;
            }
        });
        QObject::connect(process, &QProcess::finished, [&, board](int code, QProcess::ExitStatus status) {
            board->out += board->process->readAllStandardOutput();
            board->seconds = double(board->since.elapsed()) / 1000.0;
            board->finished = true;
            board->exitStatus = status == QProcess::NormalExit ? code : ExitCode::BoardLost;
            if (board->endedForTimeout && status != QProcess::NormalExit)
                board->exitStatus = ExitCode::TimedOut;
            const QList<QByteArray> lines = board->out.trimmed().split('\n');
            const QJsonDocument document = QJsonDocument::fromJson(lines.constLast());
            if (status == QProcess::NormalExit && document.isObject())
                board->record = document.object();
            else
                board->record = lostRecord(*board, lostBaud);
            if (--running == 0)
                loop.quit();
        });
        QObject::connect(process, &QProcess::errorOccurred, [&, board](QProcess::ProcessError processError) {
            if (processError != QProcess::FailedToStart)
                return;
            board->lastLine = board->process->errorString();
            board->finished = true;
            board->exitStatus = ExitCode::BoardLost;
            board->record = lostRecord(*board, lostBaud);
            if (--running == 0)
                loop.quit();
        });
        ++running;
        board->since.start();
        process->start();
    }

    QTimer redraw;
    redraw.setInterval(TerminalRedrawMs);
    QObject::connect(&redraw, &QTimer::timeout, drawBlock);
    if (terminal)
        redraw.start();
    // Ctrl-C or SIGTERM: every board stops before its next line.
    bool passedOn = false;
    QTimer signalWatch;
    signalWatch.setInterval(SignalPollMs);
    QObject::connect(&signalWatch, &QTimer::timeout, [&] {
        if (passedOn || !ctrlC.requested())
            return;
        passedOn = true;
        console.error(Name + QStringLiteral("stopping every board before its next line"));
        for (Board *board : std::as_const(boards)) {
            if (!board->finished && board->process->processId() > 0)
                ::kill(pid_t(board->process->processId()), SIGTERM);
        }
    });
    signalWatch.start();
    QTimer boardsBound;
    boardsBound.setSingleShot(true);
    boardsBound.setTimerType(Qt::PreciseTimer);
    QObject::connect(&boardsBound, &QTimer::timeout, [&] {
        console.error(Name + QStringLiteral("--timeout %1 s has passed; ending the boards still running")
                                 .arg(*options.timeoutSeconds));
        for (Board *board : std::as_const(boards)) {
            if (!board->finished && board->process->processId() > 0) {
                board->endedForTimeout = true;
                ::kill(pid_t(board->process->processId()), SIGKILL);
            }
        }
    });
    if (deadline) {
        const auto left = deadline->due() + BoardsEndedAfter - RunDeadline::Clock::now();
        boardsBound.start(std::max(std::chrono::milliseconds(0),
                                   std::chrono::duration_cast<std::chrono::milliseconds>(left)));
    }
    if (running > 0)
        loop.exec();
    redraw.stop();
    drawBlock();

    int exitStatus = ExitCode::Success;
    bool recordLost = false;
    QJsonArray records;
    for (Board *board : std::as_const(boards)) {
        if (exitStatus == ExitCode::Success && board->exitStatus != ExitCode::Success)
            exitStatus = board->exitStatus;
        if (!log.put(console, board->record, &error)) {
            console.error(Name + error);
            recordLost = true;
        }
        records.append(board->record);
    }
    if (recordLost)
        exitStatus = recordLostStatus(exitStatus);
    const QString table = summaryTable(boards);
    if (options.json) {
        for (const QString &line : table.trimmed().split(u'\n'))
            console.note(line);
        QJsonObject whole;
        whole.insert(QStringLiteral("exit_status"), exitStatus);
        whole.insert(QStringLiteral("seconds"), double(since.elapsed()) / 1000.0);
        whole.insert(QStringLiteral("boards"), records);
        console.raw(QJsonDocument(whole).toJson(QJsonDocument::Compact) + '\n');
    } else {
        for (const QString &line : table.trimmed().split(u'\n'))
            console.result(line);
    }
    return exitStatus;
}
