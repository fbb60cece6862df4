#include "cli/run/run_download.h"

#include "app/app_info.h"
#include "cli/run/board_arrival.h"
#include "station/board_report.h"
#include "cli/console/cli_host.h"
#include "cli/options/output_clash.h"
#include "cli/run/job_files.h"
#include "cli/run/cli_run_settings.h"
#include "cli/console/console_output.h"
#include "station/exit_codes.h"
#include "cli/run/hex_check.h"
#include "cli/output/line_trace.h"
#include "cli/run/observer_tee.h"
#include "cli/options/cli_job.h"
#include "cli/output/record_output.h"
#include "cli/output/run_deadline.h"
#include "station/run_record.h"
#include "cli/output/run_record_keeper.h"
#include "cli/monitor/serial_monitor.h"
#include "cli/run/serial_number_writer.h"
#include "cli/console/signal_cancel.h"
#include "cli/console/terminal_prompt.h"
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

// One board's run, its steps in the order they happen: the outputs opened,
// the files read, the trace and the record store opened, the board's serial
// number taken, the port chosen, the download (or the monitor alone), the
// outcome judged and recorded, the monitor after it. A step that fails ends
// the run with its record.
class FlashRun
{
public:
    FlashRun(const FlashJob &job, RunDeadline *deadline);
    int run();

private:
    // Each step: nullopt to go on, or the run's exit status.
    using Step = std::optional<int>;
    Step readFiles();
    Step openTrace();
    Step openStore();
    Step numberBoard();
    Step choosePort();
    int downloadOrMonitor();
    int monitorAlone(SerialPort &port);
    int download(SerialPort &port);
    int judge(DownloadOutcome outcome, const DownloadRun &run, SerialPort &port);
    int monitor(SerialPort &port, int downloadStatus);

    // The record of the run as it ends: into the store (a board flashed or
    // failed), to the log and standard output; the run's exit status.
    int finish(int exitStatus, const QString &outcome);
    void armLastRecord();
    void tellTimeout();
    bool waitsForBoard() const { return m_job.mode == DownloadMode::Wait; }
    bool keepsRecords() const { return m_job.records.store || m_job.serialNumber; }
    QString portLabel() const;
    CliRunSettings::DeviceChoice deviceChoice() const;

    FlashJob m_job;
    // As one board of a station: state and progress go to the station too.
    BoardReport m_report;
    ConsoleOutput m_console;
    // From here on a signal is a request to stop, not the end of the
    // program: a board whose serial number has been taken always gets its
    // record, and its number is marked spent.
    SignalCancel m_ctrlC;
    RecordOutput m_records;
    RunRecord m_record;
    RunRecord::Context m_context;
    // The record store, when the board's number or its record is kept in
    // one; opened once the files are known to be sound.
    std::optional<RecordStore> m_store;
    RunRecordKeeper m_keeper;
    LineTrace m_trace;
    QString m_device; // the device a selector chose; empty: the choice's own
    // The number of a board waited for, taken when it announces itself; a
    // failure to take it stops the run before anything of the files is sent.
    QString m_numberProblem;
    bool m_numberStoreFailed = false;
    bool m_timeoutTold = false;
};

FlashRun::FlashRun(const FlashJob &job, RunDeadline *deadline)
    : m_job(job)
    , m_console(job.output.quiet)
    , m_records(job.output.logFile, job.output.json)
    , m_keeper(m_records, m_console, deadline, job.timeoutSeconds.value_or(0))
{
    m_console.setResultsAside(job.output.json);
    if (m_report.active())
        m_console.setErrorCopy([this](const QString &line) { m_report.keepLine(line); });
    m_context.port = portLabel();
    m_context.baud = job.line.baudRate;
    m_context.started = QDateTime::currentDateTimeUtc();
    m_context.operatorName = job.records.operatorName;
    if (keepsRecords())
        m_context.station = job.records.stationName.isEmpty() ? QSysInfo::machineHostName() : job.records.stationName;
    QObject::connect(&m_ctrlC, &SignalCancel::timeoutPassed, [this] { tellTimeout(); });
}

int FlashRun::run()
{
    QString error;
    if (!m_records.open(&error)) {
        m_console.error(Name + error);
        return ExitCode::FileError;
    }
    armLastRecord();
    for (Step (FlashRun::*step)() : {&FlashRun::readFiles, &FlashRun::openTrace, &FlashRun::openStore,
                                      &FlashRun::numberBoard, &FlashRun::choosePort}) {
        if (const Step status = (this->*step)())
            return *status;
    }
    return downloadOrMonitor();
}

QString FlashRun::portLabel() const
{
    const PortChoice &port = m_job.port;
    if (!port.shownAs.isEmpty())
        return port.shownAs;
    switch (port.kind) {
    case PortChoice::Kind::Selector:
        return port.selector->text;
    case PortChoice::Kind::Device:
        return port.device;
    case PortChoice::Kind::ComNumber:
        break;
    }
    return comPortName(port.comNumber);
}

void FlashRun::armLastRecord()
{
    m_keeper.armLastRecord(m_context, m_record, m_store ? &*m_store : nullptr, false);
}

int FlashRun::finish(int exitStatus, const QString &outcome)
{
    m_context.exitStatus = exitStatus;
    m_context.outcome = outcome;
    int status = exitStatus;
    // A board waited for that never announced itself is no board: the
    // store's history is of boards. The board's number, taken before it
    // was flashed, is marked used or spent with the record. A store that
    // failed before the board was flashed takes no record (nor does one
    // need it: the board has no number).
    if (m_store && m_context.bootloaderAnnounced.value_or(true) && outcome != QLatin1String(StoreFailedOutcome))
        status = m_keeper.storeBoard(*m_store, m_context, m_record, exitStatus);
    return m_keeper.put(m_context, m_record, status);
}

FlashRun::Step FlashRun::readFiles()
{
    // The files may have been read already, once for every board of a
    // station.
    if (m_job.files.isEmpty()) {
        const JobFilesRead read = readJobFiles(m_job);
        // The record of a file refused names the files read before it.
        if (!read.ok()) {
            for (const FileRead &file : std::as_const(m_job.files))
                m_context.plannedFiles.append({file.memory, file.path, file.sha256});
            m_console.error(Name + read.problem);
            if (!read.hint.isEmpty())
                m_console.error(Name + read.hint);
            m_console.error(Name + (read.uncheckedWouldSend
                                        ? QStringLiteral("nothing was sent; --no-check sends such a file all the same")
                                        : QStringLiteral("nothing was sent")));
            m_context.message = read.problem;
            return finish(ExitCode::FileError, QStringLiteral("check_failed"));
        }
        if (m_job.line.verbose) {
            for (const QString &note : read.notes)
                m_console.error(Name + note);
        }
    }
    for (const FileRead &file : std::as_const(m_job.files))
        m_context.plannedFiles.append({file.memory, file.path, file.sha256});
    return std::nullopt;
}

FlashRun::Step FlashRun::openTrace()
{
    QString error;
    if (m_job.output.traceFile.isEmpty() || m_trace.open(m_job.output.traceFile, &error))
        return std::nullopt;
    m_console.error(Name + error);
    return ExitCode::FileError;
}

FlashRun::Step FlashRun::openStore()
{
    if (!keepsRecords())
        return std::nullopt;
    m_store.emplace(m_job.records.store.value_or(defaultStoreLocation()));
    try {
        m_store->open();
    } catch (const Failure &failure) {
        m_store.reset();
        m_console.error(Name + failure.reason());
        m_context.message = failure.reason();
        return finish(ExitCode::FileError, QString::fromLatin1(StoreFailedOutcome));
    }
    return std::nullopt;
}

// A board waited for is there only once its bootloader has announced
// itself: its number is taken then, so that a wait that no board ends (the
// station stops, the time runs out) spends none; here only its place is
// checked.
FlashRun::Step FlashRun::numberBoard()
{
    if (waitsForBoard())
        m_context.bootloaderAnnounced = false;
    if (!m_job.serialNumber)
        return std::nullopt;
    bool storeFailed = false;
    const QString problem = waitsForBoard()
        ? checkSerialNumberPlace(*m_job.serialNumber, m_job.files)
        : writeSerialNumber(*m_job.serialNumber, *m_store, m_job.files, m_context, &storeFailed);
    if (!problem.isEmpty()) {
        m_console.error(Name + problem);
        m_console.error(Name + QStringLiteral("nothing was sent"));
        m_context.message = problem;
        return finish(ExitCode::FileError,
                      storeFailed ? QString::fromLatin1(StoreFailedOutcome) : QStringLiteral("serial_error"));
    }
    // Should the run be ended outright now, its record names the number.
    armLastRecord();
    return std::nullopt;
}

FlashRun::Step FlashRun::choosePort()
{
    if (m_job.port.kind == PortChoice::Kind::Device)
        m_device = m_job.port.device;
    if (m_job.port.kind != PortChoice::Kind::Selector)
        return std::nullopt;
    QString problem;
    const PortSelector &selector = *m_job.port.selector;
    const QList<PortIdentity> identities = systemPortIdentities();
    m_device = selectPort(selector, identities, &problem);
    // What is plugged in, this program's --list-ports shows.
    if (std::none_of(identities.begin(), identities.end(),
                     [&](const PortIdentity &identity) { return selector.matches(identity); }))
        problem += QStringLiteral("; plugged in? see --list-ports");
    if (!m_device.isEmpty())
        return std::nullopt;
    m_console.error(Name + problem);
    m_context.message = problem;
    return finish(ExitCode::PortError, QStringLiteral("port_error"));
}

// Otherwise the Com number is looked up in the settings folder's map when
// the run opens the port, and a failure to open it says which device that
// is: a new user's "--port 1" may open a built-in port nobody wired.
CliRunSettings::DeviceChoice FlashRun::deviceChoice() const
{
    if (!m_device.isEmpty())
        return [chosen = SerialDevice(m_device, m_context.port)] { return chosen; };
    return [map = PortMap(AppInfo::settingsFolder()), number = m_job.port.comNumber] {
        return comPortDevice(number, map.resolver(), map.explainer());
    };
}

int FlashRun::downloadOrMonitor()
{
    SerialPort port;
    port.setResetPulse(m_job.line.pulse.line, m_job.line.pulse.ms);
    if (m_job.line.verbose)
        port.setNotes([this](const QString &note) { m_console.error(Name + note); });
    if (!m_job.output.traceFile.isEmpty())
        port.setTap([this](bool sent, const QByteArray &bytes) { m_trace.record(sent, bytes); });
    // No handshake, only the target's output.
    if (m_job.monitor && m_job.monitor->alone)
        return monitorAlone(port);
    return download(port);
}

int FlashRun::monitorAlone(SerialPort &port)
{
    try {
        port.setDevice(deviceChoice()());
        port.open();
    } catch (const Failure &failure) {
        m_console.error(Name + failure.reason());
        if (!failure.hint().isEmpty())
            m_console.error(Name + failure.hint());
        m_context.message = failure.reason();
        m_context.failureReason = failure.reason();
        return finish(ExitCode::PortError, QStringLiteral("port_error"));
    }
    m_context.device = port.deviceName();
    const int status = monitor(port, ExitCode::Success);
    if (!m_trace.failure().isEmpty()) {
        m_console.error(Name + m_trace.failure());
        m_context.traceError = m_trace.failure();
    }
    return finish(status, status == ExitCode::Success ? QStringLiteral("monitored") : QStringLiteral("device_error"));
}

int FlashRun::download(SerialPort &port)
{
    const auto cancelRequested = [this] { return m_ctrlC.requested() || !m_numberProblem.isEmpty(); };
    TerminalPrompt prompt(m_console, m_job.onError, cancelRequested, m_ctrlC.wakeDescriptor());
    CliHost host(m_console, prompt, cancelRequested);
    ObserverTee shown(host, m_report);
    ObserverTee observers(shown, m_record);
    CliRunSettings runSettings(m_job.settings, deviceChoice(), m_context.baud);
    const auto keepFilesRead = [&] {
        for (const FileRead &file : std::as_const(m_job.files))
            runSettings.filesRead().keep(file.memory, file.path, file.content);
    };
    keepFilesRead();
    BoardArrival arrival([&] {
        if (!waitsForBoard())
            return;
        m_context.bootloaderAnnounced = true;
        if (!m_job.serialNumber)
            return;
        m_numberProblem = writeSerialNumber(*m_job.serialNumber, *m_store, m_job.files, m_context,
                                            &m_numberStoreFailed);
        if (!m_numberProblem.isEmpty())
            return;
        keepFilesRead();
        armLastRecord();
    });
    ObserverTee observed(observers, arrival);
    SystemClock clock;
    SerialTargetLine line(port);
    DownloadRun run(runSettings, observed, host, line, clock);
    run.setQuickEnd(m_job.quickEnd);
    run.setPortKeptOnSuccess(m_job.monitor.has_value());
    const DownloadOutcome outcome = run.run(m_job.mode);
    return judge(outcome, run, port);
}

// Told when the run first looks at the request, or at its end when it was
// blocked elsewhere (a question on the terminal).
void FlashRun::tellTimeout()
{
    if (std::exchange(m_timeoutTold, true))
        return;
    m_console.error(Name + QStringLiteral("--timeout %1 s has passed").arg(m_job.timeoutSeconds.value_or(0)));
    m_trace.note(QStringLiteral("--timeout passed"));
}

int FlashRun::judge(DownloadOutcome outcome, const DownloadRun &run, SerialPort &port)
{
    if (m_ctrlC.timedOut())
        tellTimeout();
    explain(m_console, outcome, run, m_job.mode);
    int exitStatus = exitCodeFor(outcome, run.failureCause());
    QString word = outcomeWord(outcome, run.failureCause());
    if (!m_numberProblem.isEmpty()) {
        m_console.error(Name + m_numberProblem);
        m_console.error(Name + QStringLiteral("nothing of the files was sent"));
        exitStatus = ExitCode::FileError;
        word = m_numberStoreFailed ? QString::fromLatin1(StoreFailedOutcome) : QStringLiteral("serial_error");
        m_context.message = m_numberProblem;
    } else if (outcome == DownloadOutcome::Stopped && m_ctrlC.signalled()) {
        exitStatus = ExitCode::Interrupted;
        word = QStringLiteral("interrupted");
        m_context.message = m_ctrlC.signalNumber() == SIGHUP
            ? QStringLiteral("Interrupted (SIGHUP: the terminal or the session closed).")
            : QStringLiteral("Interrupted (Ctrl-C or SIGTERM).");
    } else if (outcome == DownloadOutcome::Stopped && m_ctrlC.timedOut()) {
        exitStatus = ExitCode::TimedOut;
        word = QStringLiteral("timed_out");
        m_context.message = QStringLiteral("Cancelled after --timeout %1 s.").arg(m_job.timeoutSeconds.value_or(0));
    }
    m_trace.note(QStringLiteral("run ended: ") + word);
    if (!m_trace.failure().isEmpty()) {
        m_console.error(Name + m_trace.failure());
        m_context.traceError = m_trace.failure();
        exitStatus = recordLostStatus(exitStatus);
    }
    m_context.device = port.deviceName();
    if (!m_context.device.isEmpty())
        m_context.adapterSerial = identityOf(m_context.device, systemPortIdentities()).serialNumber;
    m_context.failureReason = run.failureReason();
    // The download's record is written before the monitor begins: it is
    // the record of the download, and the monitor may run for hours.
    const int status = finish(exitStatus, word);
    if (!m_job.monitor || outcome != DownloadOutcome::Success || status != ExitCode::Success) {
        port.close();
        return status;
    }
    return monitor(port, status);
}

// The monitor on the open port, after a download that succeeded or instead
// of one; the port is closed when it ends. The program's exit status: the
// download's, whichever way the user ended the monitor, or a port error
// when the device went away and the target's output was cut short.
int FlashRun::monitor(SerialPort &port, int downloadStatus)
{
    const MonitorResult result
        = runSerialMonitor(port, m_console, [this] { return m_ctrlC.requested(); },
                           {.portName = m_context.port,
                            .baudRate = m_job.monitor->baudRate.value_or(m_context.baud),
                            .timestamps = m_job.monitor->timestamps,
                            .quiet = m_job.output.quiet});
    port.close();
    if (result.end != MonitorEnd::PortLost)
        return downloadStatus;
    m_console.error(Name + QStringLiteral("the monitor ended: ") + result.reason);
    return ExitCode::PortError;
}

} // namespace

int runFlashJob(const FlashJob &job, RunDeadline *deadline)
{
    return FlashRun(job, deadline).run();
}

int runFlash(const FlashRequest &flash, RunDeadline *deadline)
{
    if (flash.job)
        return runFlashJob(*flash.job, deadline);
    // Unlike the window, which falls back to its defaults, a script must not
    // flash with settings it did not ask for. Still one record, as for every
    // run that was asked for.
    ConsoleOutput console(flash.output.quiet);
    console.setResultsAside(flash.output.json);
    console.error(Name + flash.settingsProblem);
    RunRecord::Context context;
    context.port = flash.portGiven;
    context.exitStatus = ExitCode::FileError;
    context.outcome = QStringLiteral("settings_error");
    context.message = flash.settingsProblem;
    RecordOutput records(flash.output.logFile, flash.output.json);
    QString error;
    QJsonObject json = RunRecord().toJson(context);
    if (!records.open(&error) || !records.put(console, json, &error))
        console.error(Name + error);
    return ExitCode::FileError;
}
