#pragma once

#include <QtGlobal>
#include <algorithm>
#include <functional>
#include <limits>

class Clock;
class DownloadHost;
class TargetLine;

// How long a wait of the run may last, on the run's own clocks: no host can
// make a wait outlast its deadline by failing to deliver timer events.
class Deadline
{
public:
    // Only its condition or Cancel ends the wait.
    static Deadline never() { return Deadline(Kind::Never, 0); }
    // Goes on while fewer than this many whole seconds separate two readings
    // of the date-and-time clock: 2 to 3 s of real time for 3.
    static Deadline clockSeconds(int seconds) { return Deadline(Kind::ClockSeconds, seconds); }
    // A count of 60 ms ticks, the short time base of old bootloaders' lines.
    static Deadline ticks(int count) { return Deadline(Kind::Ticks, count); }

    // The same deadline, starting only once this many milliseconds of the
    // steady clock have passed: the time what was just written needs on the
    // wire, so that a slow rate or a long line does not eat the time the
    // target has to answer.
    Deadline startingAfter(qint64 ms) const
    {
        Deadline later = *this;
        later.m_startAfterMs = std::max<qint64>(ms, 0);
        return later;
    }

private:
    friend class RunWait;
    enum class Kind { Never, ClockSeconds, Ticks };
    Deadline(Kind kind, int amount) : m_kind(kind), m_amount(amount) {}
    Kind m_kind;
    int m_amount;
    qint64 m_startAfterMs = 0;
};

// Whether the host's events run while the run waits. Held, nothing of the
// host acts (no Cancel, no timers) and the wait sleeps on the port alone.
enum class WhileWaiting { RunEvents, HoldEvents };
enum class OnCancel { EndWait, Ignore };
enum class WaitEnd { Condition, Deadline, Cancelled };

// The one way the run waits: it tests its condition, its deadline and Cancel,
// and in between sleeps until port data or a host event comes, for at most a
// short bound, so that an answer is acted on at once and a waiting run costs
// almost no CPU.
//
// The host's events run at most once a millisecond, in a wait as between
// lines, unless they keep coming: in the millisecond in which they were last
// let run, the wait sleeps on the port alone, for a few milliseconds at most.
// At full speed a line's answer comes some tens of microseconds after the
// line, and a pass of the host's event loop (the window's also serves the
// window system) costs a good part of that, while a stray event held a few
// milliseconds is not felt. It also keeps a host whose letEventsRun returns
// at once from turning a wait into a busy loop.
//
// A burst of events is another matter: a screen reader reading the window
// sends hundreds of requests one after the other, each sent when the last
// was answered, and held a few milliseconds each they add up to seconds.
// So for a few milliseconds after a pass that served one of the host's events
// every sleep of a wait is a pass of the host's event loop, woken by the next
// event as by the port's data: the requests are served at once, also while
// lines go out at full speed. A pass that brought the awaited answer is taken
// to have served that alone.
class RunWait
{
public:
    // The longest sleep between two tests of a wait.
    static constexpr int PassBoundMs = 20;
    static constexpr int TickMs = 60;
    // The longest sleep on the port alone. Longer than the kernel's timer
    // tick (4 ms at Debian's 250 Hz): a sleep that ends before the next tick
    // makes the kernel program its timer for it, on every line, and in a
    // virtual machine each of those is a trap into the hypervisor; measured
    // on one, a 1 ms bound cost 9 us per line, as much as the rest of the
    // exchange, and 5 ms nothing.
    static constexpr int PortAloneMs = 5;
    // How long after serving one of the host's events a wait keeps sleeping
    // in the host's event loop: more than a screen reader takes to send its
    // next request once the last was answered.
    static constexpr int KeepComingMs = 5;

    RunWait(DownloadHost &host, TargetLine &line, Clock &clock);

    // Tests, in this order: the deadline, the condition, Cancel (unless
    // ignored); then sleeps and tests again.
    WaitEnd until(const std::function<bool()> &condition, Deadline deadline, WhileWaiting events, OnCancel cancel);

    // Runs the host's pending events without waiting: between tries and
    // lines. Skipped when they ran within the current millisecond.
    void letEventsRun();

private:
    bool eventsRanThisMillisecond();
    // Whether the host served an event of its own within KeepComingMs.
    bool eventsKeepComing();
    // True when the pass served an event.
    bool runHostEvents(int maxMs);

    DownloadHost &m_host;
    TargetLine &m_line;
    Clock &m_clock;
    qint64 m_eventsRanMs = -1;
    qint64 m_hostServedMs = std::numeric_limits<qint64>::min() / 2; // never
};
