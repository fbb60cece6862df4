#include "cli/station/station_loop.h"

#include "cli/station/board_lines.h"
#include "cli/options/cli_job.h"
#include "cli/console/console_output.h"
#include "cli/console/decimal_text.h"
#include "station/exit_codes.h"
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
std::optional<FlashJob> stationJob(FlashJob job, QStringList *problem)
{
    if (filesToSend(job.settings).isEmpty()) {
        *problem = {QStringLiteral("--station flashes boards: name the files to send with --flash FILE and/or --eeprom FILE")};
        return std::nullopt;
    }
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

// The station's run: its ports, their lines on standard error, each
// board's result and record as it comes, and the counts at the end.
class StationRun
{
public:
    StationRun(const StationRequest &station, const FlashJob &job);
    int run();

private:
    StationPort::Listener listenerOf(int index);
    void boardDone(const BoardOutcome &outcome);
    // A result goes to standard output, unless that is the terminal the
    // boards' lines are drawn on: then it goes above them.
    void show(const QString &line);
    void portNotice(int index, const QString &line);
    void announce();
    // Ctrl-C, SIGTERM or SIGHUP: passed on once; the boards in progress stop
    // before their next line, the waits end.
    void watchSignals();
    void portFinished();
    int finish();

    const StationRequest &m_station;
    const FlashJob &m_job;
    ConsoleOutput m_console;
    RecordOutput m_log; // one line per board; standard output takes the results
    SignalCancel m_ctrlC;
    QElapsedTimer m_since;
    BoardSupervisor m_boards;
    std::vector<std::unique_ptr<StationPort>> m_ports;
    QList<BoardView *> m_views;
    std::unique_ptr<BoardLines> m_lines;
    QEventLoop m_loop;
    QTimer m_redraw;
    QTimer m_signalWatch;
    bool m_drawn;
    int m_exitStatus = ExitCode::Success;
    bool m_recordLost = false;
};

StationRun::StationRun(const StationRequest &station, const FlashJob &job)
    : m_station(station)
    , m_job(job)
    , m_console(station.output.quiet)
    , m_log(station.output.logFile, false)
    , m_boards(QCoreApplication::applicationFilePath())
    , m_drawn(m_console.errorIsTerminal() && !station.output.quiet)
{
}

int StationRun::run()
{
    QString error;
    if (!m_log.open(&error)) {
        m_console.error(Name + error);
        return ExitCode::FileError;
    }
    m_since.start();
    for (int i = 0; i < m_station.ports.size(); ++i) {
        m_ports.push_back(
            std::make_unique<StationPort>(m_station, m_job, m_boards, m_station.ports.at(i), i + 1, listenerOf(i)));
        m_views.append(&m_ports.back()->view());
    }
    m_lines = std::make_unique<BoardLines>(m_console, m_views, m_drawn);
    announce();
    m_redraw.setInterval(TerminalRedrawMs);
    QObject::connect(&m_redraw, &QTimer::timeout, [this] { m_lines->draw(); });
    m_redraw.start();
    watchSignals();
    for (const auto &port : m_ports)
        port->start();
    m_loop.exec();
    m_redraw.stop();
    m_lines->draw();
    return finish();
}

StationPort::Listener StationRun::listenerOf(int index)
{
    StationPort::Listener listener;
    listener.keptLine = [this, index](const QString &line) {
        if (m_drawn)
            m_lines->keep(*m_views.at(index), line);
    };
    listener.errorLine = [this, index](const QString &line) {
        if (!m_drawn)
            m_lines->note(*m_views.at(index), line);
    };
    listener.board = [this](const BoardOutcome &outcome) { boardDone(outcome); };
    listener.notice = [this, index](const QString &line) { portNotice(index, line); };
    listener.trouble = [this, index](const QString &problem) {
        portNotice(index, problem + QStringLiteral(" (trying again)"));
    };
    listener.finished = [this] { portFinished(); };
    return listener;
}

void StationRun::boardDone(const BoardOutcome &outcome)
{
    QJsonObject record = outcome.record;
    if (m_exitStatus == ExitCode::Success && !outcome.passed())
        m_exitStatus = outcome.exitStatus;
    QString error;
    if (!m_log.put(m_console, record, &error)) {
        m_console.error(Name + error);
        m_recordLost = true;
    }
    show(resultLine(outcome));
    if (m_station.output.json)
        m_console.raw(QJsonDocument(record).toJson(QJsonDocument::Compact) + '\n');
}

void StationRun::show(const QString &line)
{
    if (m_station.output.json) {
        if (m_drawn)
            m_lines->keep(line);
        else
            m_console.note(line);
    } else if (m_drawn && m_console.outputIsTerminal()) {
        m_lines->keep(line);
    } else {
        m_console.result(line);
    }
}

void StationRun::portNotice(int index, const QString &line)
{
    if (m_drawn)
        m_lines->keep(*m_views.at(index), line);
    else
        m_console.error(Name + terminalText(m_station.ports.at(index)) + QStringLiteral(": ") + line);
}

void StationRun::announce()
{
    if (m_drawn || m_station.output.quiet)
        return;
    const QString name = m_station.stationName.isEmpty() ? QSysInfo::machineHostName() : m_station.stationName;
    m_console.note(Name + QStringLiteral("station %1: %2; Ctrl-C ends it")
                              .arg(name, countedText(m_station.ports.size(), QStringLiteral("port"))));
}

void StationRun::watchSignals()
{
    m_signalWatch.setInterval(SignalPollMs);
    QObject::connect(&m_signalWatch, &QTimer::timeout, [this] {
        if (!m_ctrlC.requested())
            return;
        m_signalWatch.stop();
        m_console.error(Name + QStringLiteral("stopping: boards being flashed stop before their next line"));
        for (const auto &port : m_ports)
            port->stop();
    });
    m_signalWatch.start();
}

void StationRun::portFinished()
{
    if (std::all_of(m_ports.cbegin(), m_ports.cend(), [](const auto &port) { return port->hasFinished(); }))
        m_loop.quit();
}

// The counts of every port and of all, as lines and, with --json, as one
// object; the station's exit status.
int StationRun::finish()
{
    if (m_ctrlC.signalled())
        m_exitStatus = ExitCode::Interrupted;
    if (m_recordLost)
        m_exitStatus = recordLostStatus(m_exitStatus);
    QStringList summary;
    QJsonArray portCounts;
    int passed = 0;
    int failed = 0;
    for (int i = 0; i < m_station.ports.size(); ++i) {
        const StationPort &port = *m_ports.at(i);
        const QString &name = m_station.ports.at(i);
        summary << QStringLiteral("%1: %2 pass, %3 fail").arg(terminalText(name)).arg(port.passed()).arg(port.failed());
        portCounts.append(QJsonObject{{QStringLiteral("port"), name},
                                      {QStringLiteral("pass"), port.passed()},
                                      {QStringLiteral("fail"), port.failed()}});
        passed += port.passed();
        failed += port.failed();
    }
    summary << QStringLiteral("%1: %2 pass, %3 fail")
                   .arg(countedText(passed + failed, QStringLiteral("board")))
                   .arg(passed)
                   .arg(failed);
    if (!m_station.output.json) {
        for (const QString &line : std::as_const(summary))
            m_console.result(line);
        return m_exitStatus;
    }
    for (const QString &line : std::as_const(summary))
        m_console.note(line);
    const QJsonObject whole{{QStringLiteral("ports"), portCounts},
                            {QStringLiteral("pass"), passed},
                            {QStringLiteral("fail"), failed},
                            {QStringLiteral("exit_status"), m_exitStatus},
                            {QStringLiteral("seconds"), double(m_since.elapsed()) / 1000.0}};
    m_console.raw(QJsonDocument(whole).toJson(QJsonDocument::Compact) + '\n');
    return m_exitStatus;
}

} // namespace

int runStation(const StationRequest &station)
{
    QStringList problem{QStringLiteral("cannot use the settings file ") + station.settingsFile};
    const std::optional<FlashJob> job = station.job ? stationJob(*station.job, &problem) : std::nullopt;
    if (!job) {
        ConsoleOutput console(station.output.quiet);
        for (const QString &line : problem)
            console.error(Name + line);
        console.error(Name + QStringLiteral("no board was waited for"));
        return ExitCode::FileError;
    }
    return StationRun(station, *job).run();
}
