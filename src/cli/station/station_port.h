#pragma once

#include "cli/station/board_lines.h"
#include "station/board_outcome.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QTimer>
#include <functional>
#include <memory>

struct StationRequest;
class BoardSupervisor;
class SerialPort;
struct FlashJob;
struct PortPresence;

// One port of a station, board after board, on its own. It waits for a
// board: its device appears, or, waiting with --wait, the bootloader of the
// board put into the fixture announces itself. It flashes the board in a
// download process of its own (several_boards.h), which takes the board's
// serial number and keeps its record, and hands the board's record on. Then
// it waits for the board to go before the next one: until the device the
// board came on has gone, or with --station-gap until its line has been
// quiet that long (the
// fixture's adapter stays plugged in while boards come and go), so that a
// board left in place is never flashed twice.
class StationPort
{
public:
    struct Listener
    {
        // A line of the board's download to keep in view (a failure, a
        // question's answer), and each line of its standard error.
        std::function<void(const QString &line)> keptLine;
        std::function<void(const QString &line)> errorLine;
        // A board has been flashed, or has failed.
        std::function<void(const BoardOutcome &outcome)> board;
        // A download ended without meeting a board (its port would not open,
        // say): why. The port tries again shortly.
        std::function<void(const QString &problem)> trouble;
        // A line about the port itself to say once ("waiting for the record
        // store: ...").
        std::function<void(const QString &line)> notice;
        // No more boards at this port.
        std::function<void()> finished;
    };

    // job: the station's, its files read. boards: the station's processes,
    // which know this port's by its name. number: the port's place among
    // the station's, from 1 (its trace file).
    StationPort(const StationRequest &station, const FlashJob &job, BoardSupervisor &boards, const QString &port,
                int number, Listener listener);
    ~StationPort();
    StationPort(const StationPort &) = delete;
    StationPort &operator=(const StationPort &) = delete;

    void start();
    // No more boards: a board being flashed stops before its next line (its
    // record says "interrupted") and is ended should it not stop within the
    // supervisor's bound; a wait ends at once.
    void stop();

    bool hasFinished() const { return m_stage == Stage::Finished; }
    // The boards flashed so far that passed, and those that failed.
    int passed() const { return m_passed; }
    int failed() const { return m_boards - m_passed; }
    BoardView &view() { return m_view; }

private:
    enum class Stage { WaitingForBoard, Flashing, WaitingForGo, Finished };

    // Each step begins from the timer, never from within the supervisor's
    // report that the last board ended.
    void waitForBoard(int afterMs);
    void lookForBoard(const PortPresence &presence);
    // The record store could not be used: no board is flashed (its number
    // could not be taken) and nothing is counted until it answers; the
    // next try comes after a growing pause.
    void waitForStore(const QString &reason);
    void storeAnswers();
    void startBoard(const QString &device);
    // The port as the board's record names it.
    QString boardPortName() const;
    void boardEnded(const BoardOutcome &outcome);
    void waitForGo();
    void lookForGo();
    // With --station-gap: whether the line has been quiet long enough; the
    // line is opened on the first look.
    bool lineQuiet(const QString &device);
    void closeLine();
    void finish();
    // What the port's line says between boards, with its count so far.
    void showStatus(const QString &text);

    const StationRequest &m_station;
    const FlashJob &m_job;
    BoardSupervisor &m_supervisor;
    int m_number;
    Listener m_listener;
    BoardView m_view;
    Stage m_stage = Stage::WaitingForBoard;
    bool m_stopping = false;
    int m_boards = 0; // flashed, passed or failed
    int m_passed = 0;
    QTimer m_look;
    std::unique_ptr<SerialPort> m_line;
    QElapsedTimer m_quietSince;
    // The device the board came on, watched until it goes, and the name the
    // board's record gives the port: a Com number resolved anew after the
    // board has gone could name another device, which would never go.
    QString m_device;
    QString m_portName;
    int m_storePauseMs = 0; // 0: the store answers
};
