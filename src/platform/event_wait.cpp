#include "platform/event_wait.h"

#include <QCoreApplication>

EventWait::EventWait(QObject *parent)
    : QObject(parent)
{
    m_guard.setSingleShot(true);
    m_guard.setTimerType(Qt::PreciseTimer);
}

void EventWait::letEventsRun(int maxMs)
{
    if (maxMs <= 0) {
        QCoreApplication::processEvents();
        return;
    }
    // The guard's own timeout is an event: the sleep never outlasts the bound.
    // A guard left running by an earlier sleep that an event ended is kept
    // when it falls due within this bound (re-arming a timer on every pass
    // would cost more than the exchange of a line), and restarted when it
    // would outlast it.
    if (!m_guard.isActive() || m_guard.remainingTime() > maxMs)
        m_guard.start(maxMs);
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}
