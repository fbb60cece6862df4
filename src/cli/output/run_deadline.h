#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// The --timeout of a run, kept whatever the run is blocked on. The event
// loop's timers cannot keep it: a question waiting for the terminal, a write
// to a pipe nobody reads or the opening of a FIFO nobody reads hold the loop
// itself. So the time is kept by a thread of its own:
//
// - from the start, writes to pipes, FIFOs and terminals wait no longer than
//   shortly after the bound (platform/write_bound.h), so that a run whose
//   reader has gone still gets to its end and writes its record where it can;
// - when the bound passes, onDue runs in that thread (it must be safe there:
//   SignalCancel::requestForTimeout is), and the run is expected to stop;
// - a run that has still not ended hardEndAfter later is ended at once with
//   the timeout's exit status and one line on standard error, written only if
//   standard error can take it without waiting.
//
// Destroying the object means the run has ended in time: the thread stops.
class RunDeadline
{
public:
    using Clock = std::chrono::steady_clock;

    // How long after the bound writes give up, and the run is ended outright,
    // unless the caller says otherwise.
    static constexpr std::chrono::milliseconds WritesGiveUpAfter{250};
    static constexpr std::chrono::milliseconds HardEndAfter{1000};

    RunDeadline(double seconds, std::function<void()> onDue,
                std::chrono::milliseconds hardEndAfter = HardEndAfter);
    ~RunDeadline();
    RunDeadline(const RunDeadline &) = delete;
    RunDeadline &operator=(const RunDeadline &) = delete;

    Clock::time_point due() const { return m_due; }

    // What the run still has to say should it be ended outright (its
    // record), run in the time-keeping thread just before the end. Given
    // nullptr, nothing; that call waits while it runs, so that it never
    // outlives what it uses.
    void setLastRecord(std::function<void()> lastRecord);

private:
    void keepTime(std::function<void()> onDue, std::chrono::milliseconds hardEndAfter);

    Clock::time_point m_due;
    std::mutex m_mutex;
    std::condition_variable m_ended;
    bool m_runEnded = false;
    std::function<void()> m_lastRecord;
    std::thread m_thread;
};
