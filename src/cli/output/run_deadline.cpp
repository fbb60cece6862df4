#include "cli/output/run_deadline.h"

#include "station/exit_codes.h"
#include "platform/terminal_keys.h"
#include "platform/write_bound.h"

#include <future>
#include <memory>
#include <poll.h>
#include <unistd.h>

namespace {

// How long the last words may take before the program ends without them.
constexpr auto LastWordsWait = std::chrono::milliseconds(100);

// The last words of a run that would not stop. Standard error may be the very
// pipe or terminal the run is stuck on (a terminal stopped with Ctrl-S takes
// nothing, yet poll(2) calls it writable), so they are written by a thread of
// their own that the end of the program takes along should it block.
void sayEndingAtOnce()
{
    auto said = std::make_shared<std::promise<void>>();
    std::future<void> saying = said->get_future();
    std::thread([said] {
        static const char text[] = "tarnwick-cli: the run did not stop after --timeout; ending at once\n";
        pollfd descriptor{STDERR_FILENO, POLLOUT, 0};
        if (::poll(&descriptor, 1, 0) == 1 && (descriptor.revents & POLLOUT) != 0) {
            [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, text, sizeof text - 1);
        }
        said->set_value();
    }).detach();
    saying.wait_for(LastWordsWait);
}

} // namespace

RunDeadline::RunDeadline(double seconds, std::function<void()> onDue, std::chrono::milliseconds hardEndAfter)
    : m_due(Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds)))
{
    WriteBound::set(m_due + WritesGiveUpAfter);
    m_thread = std::thread([this, onDue = std::move(onDue), hardEndAfter] { keepTime(onDue, hardEndAfter); });
}

RunDeadline::~RunDeadline()
{
    {
        const std::lock_guard lock(m_mutex);
        m_runEnded = true;
    }
    m_ended.notify_all();
    m_thread.join();
    WriteBound::set(std::nullopt);
}

void RunDeadline::setLastRecord(std::function<void()> lastRecord)
{
    const std::lock_guard lock(m_mutex);
    m_lastRecord = std::move(lastRecord);
}

void RunDeadline::keepTime(std::function<void()> onDue, std::chrono::milliseconds hardEndAfter)
{
    std::unique_lock lock(m_mutex);
    if (m_ended.wait_until(lock, m_due, [this] { return m_runEnded; }))
        return;
    if (onDue) {
        lock.unlock();
        onDue();
        lock.lock();
    }
    if (m_ended.wait_until(lock, m_due + hardEndAfter, [this] { return m_runEnded; }))
        return;
    // Under the lock: the run cannot take it back meanwhile.
    if (m_lastRecord)
        m_lastRecord();
    // The terminal a monitor took keys from is given back as it was.
    TerminalKeys::restoreAtOnce();
    sayEndingAtOnce();
    ::_exit(ExitCode::TimedOut);
}
