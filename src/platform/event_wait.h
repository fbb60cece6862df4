#pragma once

#include <QObject>
#include <QTimer>

// Lets a host's events run from inside a download's wait without spinning a
// core: the thread sleeps until an event arrives (received serial data
// included, since the port's notifier is an event source of this thread) or
// the bound passes. The hosts of a download that run Qt's event loop answer
// DownloadHost::letEventsRun with it.
class EventWait : public QObject
{
    Q_OBJECT

public:
    explicit EventWait(QObject *parent = nullptr);

    // Runs events, sleeping until at least one arrives or maxMs passes; with
    // 0, runs the pending ones and returns. True when the pass served an
    // event (port data included); false when the bound passed without one.
    bool letEventsRun(int maxMs);

private:
    QTimer m_guard;
    bool m_guardFired = false;
};
