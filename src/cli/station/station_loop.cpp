#include "cli/station/station_loop.h"

#include "cli/station/board_lines.h"
#include "cli/options/cli_options.h"
#include "cli/console/console_output.h"
#include "cli/console/decimal_text.h"
#include "station/exit_codes.h"
#include "cli/options/flash_job_of.h"
#include "cli/run/job_files.h"
#include "cli/options/output_clash.h"
#include "cli/output/record_output.h"
#include "cli/run/serial_number_writer.h"
#include "cli/console/signal_cancel.h"
#include "cli/station/station_port.h"
#include "cli/console/terminal_text.h"
#include "platform/failure.h"
#include "records/record_store.h"
#include "station/board_supervisor.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSysInfo>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <vector>

namespace {

const QString Name = QStringLiteral("tarnwick-cli: ");
constexpr int TerminalRedrawMs = 200;
constexpr int SignalPollMs = 100;

// The station's job, its files read once for every board; a station keeps
// every board's record, in the default store when none is named. Everything
// a board is checked against is checked before the first board is waited
// for: a broken file, a number that cannot go where it was asked, a store
// that cannot be opened would otherwise fail every board alike. Otherwise
// nullopt, with the problem and what to do about it, a line each.
std::optional<FlashJob> stationJob(const CliOptions &options, const Settings &settings, QStringList *problem)
{
    if (filesToSend(settings).isEmpty()) {
        *problem = {QStringLiteral("--station flashes boards: name the files to send with --flash FILE and/or --eeprom FILE")};
        return std::nullopt;
    }
    FlashJob job = flashJobOf(options, settings);
    const JobFilesRead read = readJobFiles(job);
    if (!read.ok()) {
        *problem = read.hint.isEmpty() ? QStringList{read.problem} : QStringList{read.problem, read.hint};
        return std::nullopt;
    }
    if (job.serialNumber) {
        if (const QString place = checkSerialNumberPlace(*job.serialNumber, job.files); !place.isEmpty()) {
            *problem = {place};
            return std::nullopt;
        }
    }
    if (!job.records.store)
        job.records.store = defaultStoreLocation();
    try {
        RecordStore store(*job.records.store);
        store.open();
    } catch (const Failure &failure) {
        *problem = {failure.reason()};
        return std::nullopt;
    }
    return job;
}

// "PASS  usb:0403:6001  serial 1042  2.9 s", "FAIL  ...  serial 1043  page
// error on line 3 of the flash file". The port as the board's record names
// it ("Com 1 (/dev/ttyUSB0)").
QString resultLine(const BoardOutcome &outcome)
{
    QString line = (outcome.passed() ? QStringLiteral("PASS  ") : QStringLiteral("FAIL  ")) + terminalText(outcome.port);
    if (outcome.serialNumber)
        line += QStringLiteral("  serial ") + QString::number(*outcome.serialNumber);
    if (outcome.passed())
        return line + QStringLiteral("  %1 s").arg(outcome.seconds, 0, 'f', 1);
    return line + QStringLiteral("  ") + terminalText(outcome.reason);
}

} // namespace

int runStation(const CliOptions &options, const SettingsOfRun &settingsOfRun)
{
    ConsoleOutput console(options.quiet);
    const std::optional<Settings> &settings = settingsOfRun.settings;
    QStringList problem{QStringLiteral("cannot use the settings file ") + options.settingsFile};
    const std::optional<FlashJob> job = settings ? stationJob(options, *settings, &problem) : std::nullopt;
    if (!job) {
        for (const QString &line : problem)
            console.error(Name + line);
        console.error(Name + QStringLiteral("no board was waited for"));
        return ExitCode::FileError;
    }
    // The log takes one line per board; standard output the results.
    RecordOutput log(options.logFile, false);
    QString error;
    if (!log.open(&error)) {
        console.error(Name + error);
        return ExitCode::FileError;
    }

    SignalCancel ctrlC;
    QElapsedTimer since;
    since.start();
    BoardSupervisor boards(QCoreApplication::applicationFilePath());
    std::vector<std::unique_ptr<StationPort>> ports;
    QList<BoardView *> views;
    QEventLoop loop;
    int exitStatus = ExitCode::Success;
    bool recordLost = false;
    const bool drawn = console.errorIsTerminal() && !options.quiet;
    std::unique_ptr<BoardLines> lines;
    // A result goes to standard output, unless that is the terminal the
    // boards' lines are drawn on: then it goes above them.
    const auto show = [&](const QString &line) {
        if (options.json) {
            if (drawn)
                lines->keep(line);
            else
                console.note(line);
        } else if (drawn && console.outputIsTerminal()) {
            lines->keep(line);
        } else {
            console.result(line);
        }
    };
    for (int i = 0; i < options.ports.size(); ++i) {
        StationPort::Listener listener;
        listener.keptLine = [&, i](const QString &line) {
            if (drawn)
                lines->keep(*views.at(i), line);
        };
        listener.errorLine = [&, i](const QString &line) {
            if (!drawn)
                lines->note(*views.at(i), line);
        };
        listener.board = [&](const BoardOutcome &outcome) {
            QJsonObject record = outcome.record;
            if (exitStatus == ExitCode::Success && !outcome.passed())
                exitStatus = outcome.exitStatus;
            if (!log.put(console, record, &error)) {
                console.error(Name + error);
                recordLost = true;
            }
            show(resultLine(outcome));
            if (options.json)
                console.raw(QJsonDocument(record).toJson(QJsonDocument::Compact) + '\n');
        };
        listener.notice = [&, i](const QString &line) {
            if (drawn)
                lines->keep(*views.at(i), line);
            else
                console.error(Name + terminalText(options.ports.at(i)) + QStringLiteral(": ") + line);
        };
        listener.trouble = [notice = listener.notice](const QString &problem) {
            notice(problem + QStringLiteral(" (trying again)"));
        };
        listener.finished = [&] {
            if (std::all_of(ports.cbegin(), ports.cend(), [](const auto &port) { return port->hasFinished(); }))
                loop.quit();
        };
        ports.push_back(std::make_unique<StationPort>(options, *job, boards, options.ports.at(i), i + 1, listener));
        views.append(&ports.back()->view());
    }
    lines = std::make_unique<BoardLines>(console, views, drawn);
    if (!drawn && !options.quiet) {
        console.note(Name + QStringLiteral("station %1: %2; Ctrl-C ends it")
                                .arg(options.stationName.isEmpty() ? QSysInfo::machineHostName() : options.stationName,
                                     countedText(options.ports.size(), QStringLiteral("port"))));
    }

    QTimer redraw;
    redraw.setInterval(TerminalRedrawMs);
    QObject::connect(&redraw, &QTimer::timeout, [&lines] { lines->draw(); });
    redraw.start();
    // Ctrl-C, SIGTERM or SIGHUP: passed on once; the boards in progress
    // stop before their next line, the waits end.
    QTimer signalWatch;
    signalWatch.setInterval(SignalPollMs);
    QObject::connect(&signalWatch, &QTimer::timeout, [&] {
        if (!ctrlC.requested())
            return;
        signalWatch.stop();
        console.error(Name + QStringLiteral("stopping: boards being flashed stop before their next line"));
        for (const auto &port : ports)
            port->stop();
    });
    signalWatch.start();
    for (const auto &port : ports)
        port->start();
    loop.exec();
    redraw.stop();
    lines->draw();

    if (ctrlC.signalled())
        exitStatus = ExitCode::Interrupted;
    if (recordLost)
        exitStatus = recordLostStatus(exitStatus);
    QStringList summary;
    QJsonArray portCounts;
    int passed = 0;
    int failed = 0;
    for (int i = 0; i < options.ports.size(); ++i) {
        const StationPort &port = *ports.at(i);
        summary << QStringLiteral("%1: %2 pass, %3 fail")
                       .arg(terminalText(options.ports.at(i)))
                       .arg(port.passed())
                       .arg(port.failed());
        portCounts.append(QJsonObject{{QStringLiteral("port"), options.ports.at(i)},
                                      {QStringLiteral("pass"), port.passed()},
                                      {QStringLiteral("fail"), port.failed()}});
        passed += port.passed();
        failed += port.failed();
    }
    summary << QStringLiteral("%1: %2 pass, %3 fail")
                   .arg(countedText(passed + failed, QStringLiteral("board")))
                   .arg(passed)
                   .arg(failed);
    if (options.json) {
        for (const QString &line : std::as_const(summary))
            console.note(line);
        const QJsonObject whole{{QStringLiteral("ports"), portCounts},
                                {QStringLiteral("pass"), passed},
                                {QStringLiteral("fail"), failed},
                                {QStringLiteral("exit_status"), exitStatus},
                                {QStringLiteral("seconds"), double(since.elapsed()) / 1000.0}};
        console.raw(QJsonDocument(whole).toJson(QJsonDocument::Compact) + '\n');
    } else {
        for (const QString &line : std::as_const(summary))
            console.result(line);
    }
    return exitStatus;
}
