#include "download/run_wait.h"

#include "download/download_host.h"
#include "download/target_line.h"
#include "platform/clock.h"

#include <algorithm>

RunWait::RunWait(DownloadHost &host, TargetLine &line, Clock &clock)
    : m_host(host)
    , m_line(line)
    , m_clock(clock)
{
}

WaitEnd RunWait::until(const std::function<bool()> &condition, Deadline deadline, WhileWaiting events,
                       OnCancel cancel)
{
    const bool bySeconds = deadline.m_kind == Deadline::Kind::ClockSeconds;
    const bool byTicks = deadline.m_kind == Deadline::Kind::Ticks;
    // The deadline counts from startMs on the steady clock; the seconds of
    // the date-and-time clock are read there.
    const qint64 startMs = m_clock.steadyMilliseconds() + deadline.m_startAfterMs;
    bool started = deadline.m_startAfterMs == 0;
    qint64 startSeconds = bySeconds && started ? m_clock.nowSeconds() : 0;
    const qint64 endMs = byTicks ? startMs + qint64(deadline.m_amount) * TickMs : 0;
    bool hostServed = false;
    for (;;) {
        // The condition before the deadline: a pass of the host's events can
        // outlast the whole wait (a modal box opened from the menu stays open
        // while the answer arrives), and an answer that is in counts.
        // Otherwise the line would be sent again and every later line judged
        // by the answer to the one before it.
        if (condition())
            return WaitEnd::Condition;
        qint64 boundMs = PassBoundMs;
        if (!started) {
            const qint64 leftMs = startMs - m_clock.steadyMilliseconds();
            started = leftMs <= 0;
            if (started)
                startSeconds = m_clock.nowSeconds();
            else if (bySeconds)
                boundMs = std::min(boundMs, leftMs);
        }
        if (bySeconds && started && m_clock.nowSeconds() - startSeconds >= deadline.m_amount)
            return WaitEnd::Deadline;
        if (byTicks) {
            const qint64 leftMs = endMs - m_clock.steadyMilliseconds();
            if (leftMs <= 0)
                return WaitEnd::Deadline;
            boundMs = std::min(boundMs, leftMs);
        }
        // A pass that served an event and did not bring the answer served
        // the host's own; one that brought it may have served that alone.
        if (hostServed)
            m_hostServedMs = m_clock.steadyMilliseconds();
        if (cancel == OnCancel::EndWait && m_host.cancelRequested())
            return WaitEnd::Cancelled;
        hostServed = false;
        if (events == WhileWaiting::HoldEvents)
            m_line.waitForInput(int(boundMs));
        else if (!eventsRanThisMillisecond() || eventsKeepComing())
            hostServed = runHostEvents(int(boundMs));
        else
            m_line.waitForInput(int(std::min<qint64>(boundMs, PortAloneMs)));
    }
}

void RunWait::letEventsRun()
{
    // While events keep coming the next wait serves them, pending ones at
    // once, in its first pass.
    if (!eventsRanThisMillisecond() && runHostEvents(0))
        m_hostServedMs = m_clock.steadyMilliseconds();
}

bool RunWait::eventsKeepComing()
{
    return m_clock.steadyMilliseconds() - m_hostServedMs < KeepComingMs;
}

bool RunWait::eventsRanThisMillisecond()
{
    return m_clock.steadyMilliseconds() == m_eventsRanMs;
}

bool RunWait::runHostEvents(int maxMs)
{
    m_eventsRanMs = m_clock.steadyMilliseconds();
    return m_host.letEventsRun(maxMs);
}
