#include "cli/station/station_port.h"

#include "cli/options/cli_job.h"
#include "cli/options/port_choice_of.h"
#include "cli/station/board_job_of.h"
#include "cli/station/port_presence.h"
#include "station/board_supervisor.h"
#include "station/run_record.h"
#include "platform/serial_port.h"
#include "platform/failure.h"
#include "platform/serial_device.h"
#include "platform/serial_port.h"

#include <QFileInfo>

namespace {

// How often a port is looked at: for its device, and for what its line
// brings while the station waits for it to be quiet. A glance at the
// system's devices, not a busy wait.
constexpr int LookEveryMs = 250;
constexpr int ListenEveryMs = 100;
// After a download that met no board (the port would not open): the next
// try, so that a port that keeps failing does not start process after
// process.
constexpr int RetryAfterMs = 2000;

// A record store that cannot be used is tried again after 1 s, then after
// twice as long each time, up to this.
constexpr int StorePauseFirstMs = 1000;
constexpr int StorePauseMostMs = 30000;

const QString WaitingForBoard = QStringLiteral("waiting for a board");

// The name a board's record gives its port: a Com number with the device it
// was when the board came, as it may be another device later.
QString pinnedPortName(const QString &port, const QString &device)
{
    const std::optional<PortChoice> choice = portChoiceOfValue(port);
    if (!choice || choice->kind != PortChoice::Kind::ComNumber)
        return {};
    return QStringLiteral("Com %1 (%2)").arg(choice->comNumber).arg(device);
}

} // namespace

StationPort::StationPort(const StationRequest &station, const FlashJob &job, BoardSupervisor &boards, const QString &port,
                         int number, Listener listener)
    : m_station(station)
    , m_job(job)
    , m_supervisor(boards)
    , m_number(number)
    , m_listener(std::move(listener))
{
    m_view.port = port;
    showStatus(WaitingForBoard);
    m_look.setSingleShot(true);
    // The timer runs only while the port waits, for a board or for it to go.
    QObject::connect(&m_look, &QTimer::timeout, [this] {
        if (m_stopping) {
            finish();
            return;
        }
        if (m_stage == Stage::WaitingForBoard)
            lookForBoard(portPresence(m_view.port));
        else if (m_stage == Stage::WaitingForGo)
            lookForGo();
    });
}

StationPort::~StationPort() = default;

void StationPort::start()
{
    waitForBoard(0);
}

void StationPort::stop()
{
    if (m_stopping || m_stage == Stage::Finished)
        return;
    m_stopping = true;
    if (m_stage == Stage::Flashing) {
        m_supervisor.stop(m_view.port);
        return;
    }
    m_look.start(0);
}

void StationPort::waitForBoard(int afterMs)
{
    m_stage = Stage::WaitingForBoard;
    showStatus(WaitingForBoard);
    m_look.start(afterMs);
}

void StationPort::lookForBoard(const PortPresence &presence)
{
    if (presence.device.isEmpty()) {
        showStatus(presence.problem.isEmpty() ? WaitingForBoard : WaitingForBoard + QStringLiteral(": ") + presence.problem);
        m_look.start(LookEveryMs);
        return;
    }
    startBoard(presence.device);
}

void StationPort::startBoard(const QString &device)
{
    m_stage = Stage::Flashing;
    m_device = device;
    m_portName = pinnedPortName(m_view.port, device);
    m_view.status = QStringLiteral("starting on ") + device;
    // A Com number is pinned to the device it was when the board came, and
    // the board's record names both.
    PortChoice port = portChoiceOfValue(m_view.port).value_or(PortChoice());
    if (!m_portName.isEmpty()) {
        port = PortChoice();
        port.kind = PortChoice::Kind::Device;
        port.device = m_device;
        port.shownAs = m_portName;
    }
    BoardSupervisor::Listener listener;
    listener.errorLine = m_listener.errorLine;
    listener.event = [this](const BoardEvent &event) {
        // The board's download runs: it has its store.
        if (event.kind != BoardEvent::Kind::Line)
            storeAnswers();
        m_view.follow(event);
        if (event.kind == BoardEvent::Kind::Line)
            m_listener.keptLine(event.text);
    };
    listener.ended = [this](const BoardOutcome &outcome) { boardEnded(outcome); };
    m_supervisor.start(m_view.port, boardJobOf(m_job, port, m_number), listener);
}

QString StationPort::boardPortName() const
{
    return m_portName.isEmpty() ? m_view.port : m_portName;
}

void StationPort::boardEnded(const BoardOutcome &outcome)
{
    if (outcome.outcome == QLatin1String(StoreFailedOutcome)) {
        if (m_stopping) {
            finish();
            return;
        }
        waitForStore(outcome.reason);
        return;
    }
    storeAnswers();
    // Waiting with --wait, a download that ended before any bootloader
    // announced itself met no board: nothing to count or to record.
    if (!outcome.metBoard) {
        if (m_stopping) {
            finish();
            return;
        }
        // --timeout bounds each board's download, and a board that does not
        // come is no fault.
        if (outcome.outcome != QLatin1String("timed_out"))
            m_listener.trouble(outcome.reason);
        waitForBoard(RetryAfterMs);
        return;
    }
    ++m_boards;
    if (outcome.passed())
        ++m_passed;
    m_listener.board(outcome);
    if (m_stopping || (m_station.boardsPerPort && m_boards >= *m_station.boardsPerPort)) {
        finish();
        return;
    }
    waitForGo();
}

void StationPort::waitForStore(const QString &reason)
{
    if (m_storePauseMs == 0) {
        m_storePauseMs = StorePauseFirstMs;
        m_listener.notice(QStringLiteral("waiting for the record store: ") + reason);
    } else {
        m_storePauseMs = qMin(2 * m_storePauseMs, StorePauseMostMs);
    }
    m_stage = Stage::WaitingForBoard;
    showStatus(QStringLiteral("waiting for the record store (again in %1 s)").arg(m_storePauseMs / 1000));
    m_look.start(m_storePauseMs);
}

void StationPort::storeAnswers()
{
    if (m_storePauseMs == 0)
        return;
    m_storePauseMs = 0;
    m_listener.notice(QStringLiteral("the record store answers again"));
}

void StationPort::waitForGo()
{
    m_stage = Stage::WaitingForGo;
    showStatus(m_station.gapSeconds ? QStringLiteral("take the board out (waiting for its line to be quiet)")
                                           : QStringLiteral("unplug the board"));
    m_quietSince.start();
    m_look.start(0);
}

void StationPort::lookForGo()
{
    if (!QFileInfo::exists(m_device)) {
        closeLine();
        waitForBoard(0);
        return;
    }
    if (m_station.gapSeconds && lineQuiet(m_device)) {
        closeLine();
        waitForBoard(0);
        return;
    }
    m_look.start(m_station.gapSeconds ? ListenEveryMs : LookEveryMs);
}

bool StationPort::lineQuiet(const QString &device)
{
    try {
        if (!m_line) {
            m_line = std::make_unique<SerialPort>();
            m_line->setDevice(SerialDevice(device, boardPortName()));
            m_line->open();
            LineSettings line = m_line->settings();
            line.handshaking = LineSettings::Handshaking::None;
            if (m_job.line.baudRate > 0)
                line.baudRate = m_job.line.baudRate;
            m_line->setSettings(line);
            m_quietSince.start();
        }
        if (!m_line->read().isEmpty())
            m_quietSince.start();
    } catch (const Failure &failure) {
        // Gone as it was opened or read, or held by another program: either
        // way nothing was heard, and the next look tells which.
        closeLine();
        showStatus(QStringLiteral("waiting for the board to go: ") + failure.reason());
        m_quietSince.start();
        return false;
    }
    return m_quietSince.elapsed() >= qint64(*m_station.gapSeconds * 1000);
}

void StationPort::closeLine()
{
    if (!m_line)
        return;
    try {
        m_line->close();
    } catch (const Failure &) {
        // Closing a device that has gone: nothing is left to close.
    }
    m_line.reset();
}

void StationPort::finish()
{
    m_look.stop();
    closeLine();
    m_stage = Stage::Finished;
    showStatus(QStringLiteral("done"));
    m_listener.finished();
}

void StationPort::showStatus(const QString &text)
{
    m_view.progress.reset();
    m_view.status = QStringLiteral("[%1 pass, %2 fail] ").arg(passed()).arg(failed()) + text;
}
