#include "platform/event_wait.h"

#include <QAbstractEventDispatcher>
#include <QDeadlineTimer>
#include <QThread>

EventWait::EventWait(QObject *parent)
    : QObject(parent)
{
    m_guard.setSingleShot(true);
    m_guard.setTimerType(Qt::PreciseTimer);
    connect(&m_guard, &QTimer::timeout, this, [this] { m_guardFired = true; });
}

bool EventWait::letEventsRun(int maxMs)
{
    // The thread's dispatcher is what QCoreApplication::processEvents runs;
    // asked directly, it also says whether the pass found anything to do.
    QAbstractEventDispatcher *dispatcher = QThread::currentThread()->eventDispatcher();
    if (!dispatcher)
        return false;
    m_guardFired = false;
    if (maxMs <= 0)
        return dispatcher->processEvents(QEventLoop::AllEvents) && !m_guardFired;
    // The guard's own timeout is an event: the sleep never outlasts the bound.
    // A guard left running by an earlier sleep that an event ended is kept
    // when it falls due within this bound (re-arming a timer on every pass
    // would cost more than the exchange of a line), and restarted when it
    // would outlast it. Such a guard falls due before this bound has passed:
    // the sleep then goes on for the rest of it, so that a pass reports
    // nothing to do only after its whole bound passed without an event.
    const QDeadlineTimer bound(maxMs, Qt::PreciseTimer);
    for (;;) {
        const qint64 leftMs = bound.remainingTime();
        if (leftMs <= 0)
            return false;
        if (!m_guard.isActive() || m_guard.remainingTime() > leftMs)
            m_guard.start(int(leftMs));
        m_guardFired = false;
        if (dispatcher->processEvents(QEventLoop::WaitForMoreEvents) && !m_guardFired)
            return true;
    }
}
