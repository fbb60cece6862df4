#include "download/run_wait.h"

#include "download/download_host.h"
#include "platform/clock.h"
#include "platform/comm_port.h"

#include <algorithm>

RunWait::RunWait(DownloadHost &host, CommPort &port, Clock &clock)
    : m_host(host)
    , m_port(port)
    , m_clock(clock)
{
}

WaitEnd RunWait::until(const std::function<bool()> &condition, Deadline deadline, WhileWaiting events,
                       OnCancel cancel)
{
    const bool bySeconds = deadline.m_kind == Deadline::Kind::ClockSeconds;
    const bool byTicks = deadline.m_kind == Deadline::Kind::Ticks;
    const qint64 startSeconds = bySeconds ? m_clock.nowSeconds() : 0;
    const qint64 endMs = byTicks ? m_clock.steadyMilliseconds() + qint64(deadline.m_amount) * TickMs : 0;
    bool hostJustRan = false;
    for (;;) {
        qint64 boundMs = PassBoundMs;
        if (bySeconds && m_clock.nowSeconds() - startSeconds >= deadline.m_amount)
            return WaitEnd::Deadline;
        if (byTicks) {
            const qint64 leftMs = endMs - m_clock.steadyMilliseconds();
            if (leftMs <= 0)
                return WaitEnd::Deadline;
            boundMs = std::min(boundMs, leftMs);
        }
        if (condition()) {
            // What that pass served was, as far as anyone can tell, the
            // awaited answer itself: no reason to keep running the host.
            if (hostJustRan)
                m_hostBusy = false;
            return WaitEnd::Condition;
        }
        if (cancel == OnCancel::EndWait && m_host.cancelRequested())
            return WaitEnd::Cancelled;
        hostJustRan = events == WhileWaiting::RunEvents && hostsTurn();
        if (events == WhileWaiting::HoldEvents)
            m_port.waitForInput(int(boundMs));
        else if (hostJustRan)
            runHostEvents(int(boundMs));
        else
            m_port.waitForInput(int(std::min<qint64>(boundMs, PortAloneMs)));
    }
}

void RunWait::letEventsRun()
{
    if (hostsTurn())
        runHostEvents(0);
}

bool RunWait::hostsTurn()
{
    return m_hostBusy || !eventsRanThisMillisecond();
}

bool RunWait::eventsRanThisMillisecond()
{
    return m_clock.steadyMilliseconds() == m_eventsRanMs;
}

void RunWait::runHostEvents(int maxMs)
{
    m_eventsRanMs = m_clock.steadyMilliseconds();
    m_hostBusy = m_host.letEventsRun(maxMs);
}
