#include "cli/cli_app.h"

#include "app/app_info.h"
#include "app/settings_file.h"
#include "cli/board_arrival.h"
#include "cli/board_report.h"
#include "cli/cli_host.h"
#include "cli/cli_help.h"
#include "cli/cli_options.h"
#include "cli/cli_run_settings.h"
#include "cli/console_output.h"
#include "cli/exit_codes.h"
#include "cli/hex_check.h"
#include "cli/history_report.h"
#include "cli/line_trace.h"
#include "cli/observer_tee.h"
#include "cli/output_clash.h"
#include "cli/record_output.h"
#include "cli/run_deadline.h"
#include "cli/run_record.h"
#include "cli/run_record_keeper.h"
#include "cli/serial_monitor.h"
#include "cli/serial_number_writer.h"
#include "cli/several_boards.h"
#include "cli/station_loop.h"
#include "cli/port_listing.h"
#include "cli/settings_export.h"
#include "cli/signal_cancel.h"
#include "cli/terminal_prompt.h"
#include "download/download_run.h"
#include "download/serial_target_line.h"
#include "platform/clock.h"
#include "platform/serial_port.h"
#include "platform/failure.h"
#include "platform/port_identity.h"
#include "platform/port_map.h"
#include "records/record_store.h"

#include <QSysInfo>
#include <algorithm>
#include <csignal>
#include <optional>

namespace {

const QString Name = QStringLiteral("tarnwick-cli: ");

// What the window's message leaves unsaid: the file or port and the reason.
void explain(ConsoleOutput &console, DownloadOutcome outcome, const DownloadRun &run, DownloadMode mode)
{
    switch (outcome) {
    case DownloadOutcome::ChoiceIncomplete:
    case DownloadOutcome::NoFileChosen:
        console.error(Name + QStringLiteral("name the files to send with --flash FILE and/or --eeprom FILE"));
        break;
    case DownloadOutcome::NoBootloaderResponse:
        // The second flash of a board is where this bites: the application
        // the first one wrote may never look at the line for the jump
        // command. A reset starts the bootloader whatever runs.
        if (mode == DownloadMode::Jump)
            console.error(Name + QStringLiteral("a running application may not listen for the jump character: "
                                                "--wait and a reset of the board start its bootloader instead "
                                                "(--wait --reset dtr for a board that DTR resets)"));
        break;
    case DownloadOutcome::PortAccessFailed:
    case DownloadOutcome::FirmwareFileFailed:
    case DownloadOutcome::OpeningFailed:
    case DownloadOutcome::ClosingFailed:
        if (!run.failureReason().isEmpty())
            console.error(Name + run.failureReason());
        if (!run.failureHint().isEmpty())
            console.error(Name + run.failureHint());
        break;
    default:
        break;
    }
}

QString portLabel(const CliOptions &options, const Settings &settings, const BoardReport &report)
{
    // As one board of a station that pinned a Com number to its device.
    if (report.active() && !qEnvironmentVariable(BoardPortNameVariable).isEmpty())
        return qEnvironmentVariable(BoardPortNameVariable);
    if (options.serial.portSelector)
        return options.serial.portSelector->text;
    return options.portDevice.isEmpty() ? comPortName(settings.comPortNumber()) : options.portDevice;
}

// The monitor on the open port, after a download that succeeded or instead
// of one; the port is closed when it ends. The program's exit status: the
// download's, whichever way the user ended the monitor, or a port error
// when the device went away and the target's output was cut short.
int monitorPort(SerialPort &port, ConsoleOutput &console, SignalCancel &ctrlC, const CliOptions &options,
                const QString &portName, int downloadRate, int downloadStatus)
{
    const MonitorResult result = runSerialMonitor(port, console, [&ctrlC] { return ctrlC.requested(); },
                                                  {.portName = portName,
                                                   .baudRate = options.monitorBaud.value_or(downloadRate),
                                                   .timestamps = options.monitorTimestamps,
                                                   .quiet = options.quiet});
    port.close();
    if (result.end != MonitorEnd::PortLost)
        return downloadStatus;
    console.error(Name + QStringLiteral("the monitor ended: ") + result.reason);
    return ExitCode::PortError;
}

int runDownload(const CliOptions &options, RunDeadline *deadline)
{
    // As one board of a station: state and progress go to the station too.
    BoardReport report;
    ConsoleOutput console(options.quiet);
    console.setResultsAside(options.json);
    if (report.active())
        console.setErrorCopy([&report](const QString &line) { report.keepLine(line); });
    Settings settings = Settings::defaults();
    if (!options.settingsFile.isEmpty()) {
        try {
            settings = readSettingsFile(options.settingsFile);
        } catch (const Failure &failure) {
            // Unlike the window, which falls back to its defaults, a script must
            // not flash with settings it did not ask for.
            const QString reason = QStringLiteral("cannot use the settings file %1: %2")
                                       .arg(options.settingsFile, failure.reason());
            console.error(Name + reason);
            // Still one record, as for every run that was asked for.
            RunRecord::Context context;
            context.port = options.portDevice.isEmpty() && options.comPortNumber
                ? comPortName(*options.comPortNumber)
                : options.portDevice;
            context.exitStatus = ExitCode::FileError;
            context.outcome = QStringLiteral("settings_error");
            context.message = reason;
            RecordOutput records(options);
            QString error;
            QJsonObject json = RunRecord().toJson(context);
            if (!records.open(&error) || !records.put(console, json, &error))
                console.error(Name + error);
            return ExitCode::FileError;
        }
    }
    settings = options.applyTo(settings);
    // From here on a signal is a request to stop, not the end of the
    // program: a board whose serial number has been taken always gets its
    // record, and its number is marked spent.
    SignalCancel ctrlC;

    RecordOutput records(options);
    RunRecord record;
    RunRecord::Context context;
    context.port = portLabel(options, settings, report);
    context.baud = baudRateOfRun(options, settings);
    context.started = QDateTime::currentDateTimeUtc();
    context.operatorName = options.operatorName;
    // The record store, when the board's number or its record is kept in
    // one; opened once the files are known to be sound.
    std::optional<RecordStore> store;
    if (options.records || options.serialAt)
        context.station = options.stationName.isEmpty() ? QSysInfo::machineHostName() : options.stationName;
    QString error;
    RunRecordKeeper keeper(records, console, deadline, options.timeoutSeconds.value_or(0));
    const auto armLastRecord = [&] { keeper.armLastRecord(context, record, store ? &*store : nullptr, false); };
    const auto finish = [&](int exitStatus, const QString &outcome) {
        context.exitStatus = exitStatus;
        context.outcome = outcome;
        int status = exitStatus;
        // A board waited for that never announced itself is no board: the
        // store's history is of boards. The board's number, taken before it
        // was flashed, is marked used or spent with the record. A store that
        // failed before the board was flashed takes no record (nor does one
        // need it: the board has no number).
        if (store && context.bootloaderAnnounced.value_or(true) && outcome != QLatin1String(StoreFailedOutcome))
            status = keeper.storeBoard(*store, context, record, exitStatus);
        return keeper.put(context, record, status);
    };
    if (!records.open(&error)) {
        console.error(Name + error);
        return ExitCode::FileError;
    }
    armLastRecord();

    // A broken file is refused before the target is touched. A sound one is
    // sent as it was read here: a build or an editor rewriting it meanwhile
    // must not make the download a mix of two files.
    // Re-blocked records and the records an ELF, S-record or binary file
    // is converted into are sent from that copy too, and what is checked,
    // counted and traced is what is sent.
    QList<QPair<FileToSend, QByteArray>> filesRead;
    for (const FileToSend &file : filesToSend(settings)) {
        HexCheckResult check = prepareFileToSend(file.path, sendPreparationFor(options, file.memory));
        // Unchecked, a file that cannot be read is left to the run, which
        // says so when it opens it.
        if (!check.readable && !options.checkFiles && !options.recordBytes)
            continue;
        if (!check.ok()) {
            console.error(Name + check.problem);
            if (!check.hint.isEmpty())
                console.error(Name + check.hint);
            // With --record-bytes a line that is no record stops an unchecked
            // file too, and so does a file that cannot be converted.
            if (options.checkFiles && check.readable && !check.converted && (check.recordsSound || !options.recordBytes))
                console.error(Name + QStringLiteral("nothing was sent; --no-check sends such a file all the same"));
            else
                console.error(Name + QStringLiteral("nothing was sent"));
            context.message = check.problem;
            return finish(ExitCode::FileError, QStringLiteral("check_failed"));
        }
        if (options.serial.verbose && !check.note.isEmpty())
            console.error(Name + file.path + QStringLiteral(": ") + check.note);
        context.plannedFiles.append({file.memory, file.path, check.sha256});
        filesRead.append({file, std::move(check.content)});
    }

    LineTrace trace;
    if (!options.traceFile.isEmpty() && !trace.open(options.traceFile, &error)) {
        console.error(Name + error);
        return ExitCode::FileError;
    }

    if (options.records || options.serialAt) {
        store.emplace(options.records.value_or(defaultStoreLocation()));
        try {
            store->open();
        } catch (const Failure &failure) {
            store.reset();
            console.error(Name + failure.reason());
            context.message = failure.reason();
            return finish(ExitCode::FileError, QString::fromLatin1(StoreFailedOutcome));
        }
    }
    // A board waited for is there only once its bootloader has announced
    // itself: its number is taken then, so that a wait that no board ends
    // (the station stops, the time runs out) spends none.
    const bool waitForBoard = options.downloadMode == DownloadMode::Wait;
    if (waitForBoard)
        context.bootloaderAnnounced = false;
    if (options.serialAt) {
        bool storeFailed = false;
        const QString problem = waitForBoard ? checkSerialNumberPlace(options, filesRead)
                                             : writeSerialNumber(options, *store, filesRead, context, &storeFailed);
        if (!problem.isEmpty()) {
            console.error(Name + problem);
            console.error(Name + QStringLiteral("nothing was sent"));
            context.message = problem;
            return finish(ExitCode::FileError,
                          storeFailed ? QString::fromLatin1(StoreFailedOutcome) : QStringLiteral("serial_error"));
        }
        // Should the run be ended outright now, its record names the number.
        armLastRecord();
    }

    // Told when the run first looks at the request, or at its end when it
    // was blocked elsewhere (a question on the terminal).
    bool timeoutTold = false;
    const auto tellTimeout = [&] {
        if (timeoutTold)
            return;
        timeoutTold = true;
        console.error(Name + QStringLiteral("--timeout %1 s has passed").arg(*options.timeoutSeconds));
        trace.note(QStringLiteral("--timeout passed"));
    };
    QObject::connect(&ctrlC, &SignalCancel::timeoutPassed, tellTimeout);

    // The number of a board waited for, taken when it announces itself; a
    // failure to take it stops the run before anything of the files is sent.
    QString numberProblem;
    bool numberStoreFailed = false;
    const auto cancelRequested = [&ctrlC, &numberProblem] { return ctrlC.requested() || !numberProblem.isEmpty(); };
    TerminalPrompt prompt(console, options.onError, cancelRequested, ctrlC.wakeDescriptor());
    CliHost host(console, prompt, cancelRequested);
    ObserverTee shown(host, report);
    ObserverTee observers(shown, record);
    QString device = options.portDevice;
    if (options.serial.portSelector) {
        QString problem;
        const PortSelector &selector = *options.serial.portSelector;
        const QList<PortIdentity> identities = systemPortIdentities();
        device = selectPort(selector, identities, &problem);
        // What is plugged in, this program's --list-ports shows.
        if (std::none_of(identities.begin(), identities.end(),
                         [&](const PortIdentity &identity) { return selector.matches(identity); }))
            problem += QStringLiteral("; plugged in? see --list-ports");
        if (device.isEmpty()) {
            console.error(Name + problem);
            context.message = problem;
            return finish(ExitCode::PortError, QStringLiteral("port_error"));
        }
    }
    // Otherwise the Com number is looked up in the settings folder's map when
    // the run opens the port, and a failure to open it says which device that
    // is: a new user's "--port 1" may open a built-in port nobody wired.
    CliRunSettings::DeviceChoice chosenDevice;
    if (!device.isEmpty()) {
        chosenDevice = [chosen = SerialDevice(device, context.port)] { return chosen; };
    } else {
        chosenDevice = [map = PortMap(AppInfo::settingsFolder()), number = settings.comPortNumber()] {
            return comPortDevice(number, map.resolver(), map.explainer());
        };
    }
    CliRunSettings runSettings(settings, chosenDevice, context.baud);
    const auto keepFilesRead = [&] {
        for (const auto &[file, content] : std::as_const(filesRead))
            runSettings.filesRead().keep(file.memory, file.path, content);
    };
    keepFilesRead();
    BoardArrival arrival([&] {
        if (!waitForBoard)
            return;
        context.bootloaderAnnounced = true;
        if (!options.serialAt)
            return;
        numberProblem = writeSerialNumber(options, *store, filesRead, context, &numberStoreFailed);
        if (!numberProblem.isEmpty())
            return;
        keepFilesRead();
        armLastRecord();
    });
    ObserverTee observed(observers, arrival);
    SerialPort port;
    applySerialOptions(options.serial, port, [&console](const QString &note) { console.error(Name + note); });
    if (!options.traceFile.isEmpty())
        port.setTap([&trace](bool sent, const QByteArray &bytes) { trace.record(sent, bytes); });
    // --monitor with nothing to send: no handshake, only the target's output.
    if (options.monitor && filesToSend(settings).isEmpty()) {
        try {
            port.setDevice(chosenDevice());
            port.open();
        } catch (const Failure &failure) {
            console.error(Name + failure.reason());
            if (!failure.hint().isEmpty())
                console.error(Name + failure.hint());
            context.message = failure.reason();
            context.failureReason = failure.reason();
            return finish(ExitCode::PortError, QStringLiteral("port_error"));
        }
        context.device = port.deviceName();
        const int status = monitorPort(port, console, ctrlC, options, context.port, context.baud, ExitCode::Success);
        if (!trace.failure().isEmpty()) {
            console.error(Name + trace.failure());
            context.traceError = trace.failure();
        }
        return finish(status, status == ExitCode::Success ? QStringLiteral("monitored") : QStringLiteral("device_error"));
    }
    SystemClock clock;
    SerialTargetLine line(port);
    DownloadRun run(runSettings, observed, host, line, clock);
    run.setQuickEnd(options.quickEnd);
    run.setPortKeptOnSuccess(options.monitor);

    const DownloadOutcome outcome = run.run(options.downloadMode);
    if (ctrlC.timedOut())
        tellTimeout();
    explain(console, outcome, run, options.downloadMode);
    int exitStatus = exitCodeFor(outcome, run.failureCause());
    QString word = outcomeWord(outcome, run.failureCause());
    if (!numberProblem.isEmpty()) {
        console.error(Name + numberProblem);
        console.error(Name + QStringLiteral("nothing of the files was sent"));
        exitStatus = ExitCode::FileError;
        word = numberStoreFailed ? QString::fromLatin1(StoreFailedOutcome) : QStringLiteral("serial_error");
        context.message = numberProblem;
    } else if (outcome == DownloadOutcome::Stopped && ctrlC.signalled()) {
        exitStatus = ExitCode::Interrupted;
        word = QStringLiteral("interrupted");
        context.message = ctrlC.signalNumber() == SIGHUP
            ? QStringLiteral("Interrupted (SIGHUP: the terminal or the session closed).")
            : QStringLiteral("Interrupted (Ctrl-C or SIGTERM).");
    } else if (outcome == DownloadOutcome::Stopped && ctrlC.timedOut()) {
        exitStatus = ExitCode::TimedOut;
        word = QStringLiteral("timed_out");
        context.message = QStringLiteral("Cancelled after --timeout %1 s.").arg(*options.timeoutSeconds);
    }
    trace.note(QStringLiteral("run ended: ") + word);
    if (!trace.failure().isEmpty()) {
        console.error(Name + trace.failure());
        context.traceError = trace.failure();
        exitStatus = recordLostStatus(exitStatus);
    }
    context.device = port.deviceName();
    if (!context.device.isEmpty())
        context.adapterSerial = identityOf(context.device, systemPortIdentities()).serialNumber;
    context.failureReason = run.failureReason();
    // The download's record is written before the monitor begins: it is
    // the record of the download, and the monitor may run for hours.
    const int status = finish(exitStatus, word);
    if (!options.monitor || outcome != DownloadOutcome::Success || status != ExitCode::Success) {
        port.close();
        return status;
    }
    return monitorPort(port, console, ctrlC, options, context.port, context.baud, status);
}

} // namespace

int runTarnwickCli(const QStringList &arguments)
{
    ConsoleOutput console(false);
    // Nothing asked: the default settings name no file, and a download of
    // them would only say so.
    if (arguments.size() <= 1) {
        for (const QString &line : cliShortUsage().trimmed().split(u'\n'))
            console.error(line);
        return ExitCode::UsageError;
    }
    const CliParseResult parsed = parseCliArguments(arguments);
    if (!parsed.error.isEmpty()) {
        console.error(Name + parsed.error);
        for (const QString &line : cliUsage().trimmed().split(u'\n'))
            console.error(line);
        return ExitCode::UsageError;
    }
    const CliOptions &options = parsed.options;
    if (options.help) {
        for (const QString &line : cliHelp().trimmed().split(u'\n'))
            console.result(line);
        return ExitCode::Success;
    }
    if (options.version) {
        console.result(QStringLiteral("tarnwick-cli ") + AppInfo::versionText());
        return ExitCode::Success;
    }
    if (options.listPorts) {
        const PortMap map(AppInfo::settingsFolder());
        for (const QString &line : describeComPorts(map, systemPortIdentities()))
            console.result(line);
        return ExitCode::Success;
    }
    if (options.history)
        return showHistory(options);
    // The bound of --timeout from here on, so that reading the inputs (a FIFO
    // named as the settings file) and opening the outputs are bounded too.
    // A station has no bound of its own: each board's download keeps
    // --timeout itself.
    const bool severalBoards = !options.station && options.ports.size() > 1;
    std::optional<RunDeadline> deadline;
    if (!options.station && options.timeoutSeconds && options.writeSettingsFile.isEmpty()) {
        if (severalBoards)
            deadline.emplace(*options.timeoutSeconds, nullptr, StationHardEndAfter);
        else
            deadline.emplace(*options.timeoutSeconds, [] { SignalCancel::requestForTimeout(); });
    }
    // Before anything is opened for writing.
    const QString clash = outputClash(options, settingsOfRun(options));
    if (!clash.isEmpty()) {
        console.error(Name + clash);
        return ExitCode::UsageError;
    }
    if (options.station)
        return runStation(options);
    // Writing a settings file is a task of its own, without a port or a
    // download.
    if (!options.writeSettingsFile.isEmpty())
        return writeSettingsForOptions(options);
    if (severalBoards)
        return runSeveralBoards(options, deadline ? &*deadline : nullptr);
    return runDownload(options, deadline ? &*deadline : nullptr);
}
