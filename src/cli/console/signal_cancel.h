#pragma once

#include <QObject>

class QSocketNotifier;

// Ctrl-C (SIGINT), SIGTERM and SIGHUP as the Cancel button of the command line. The
// first signal is noted and wakes the event loop through a pipe (the only
// safe way out of a signal handler); the download stops at its next cancel
// point with the port closed and the file released. A second signal ends the
// program at once, by the signal's default action.
//
// One instance at a time; it restores the previous handlers when destroyed.
class SignalCancel : public QObject
{
    Q_OBJECT

public:
    explicit SignalCancel(QObject *parent = nullptr);
    ~SignalCancel() override;

    // True once one of the signals has arrived, or the time bound has passed.
    // The first call after the time bound has passed emits timeoutPassed().
    bool requested();
    // True once one of the signals has arrived; which one (0 before).
    bool signalled() const;
    int signalNumber() const;
    // The run's time bound has passed: the same request as a signal, told
    // apart by timedOut(). A signal after it still ends the program at once.
    // Safe in any thread, also before an instance exists: the run's time is
    // kept by a thread of its own (run_deadline.h).
    static void requestForTimeout();
    bool timedOut() const;
    // Readable once a signal has arrived: lets a blocking read of the terminal
    // wake up.
    int wakeDescriptor() const;

signals:
    // Once, when the event loop or a look at requested() first finds the
    // time bound passed.
    void timeoutPassed();

private:
    // The notifier wakes a download that sleeps in its event wait, so that it
    // looks at the request at once; the bytes themselves carry nothing.
    void drain();
    void noticeTimeout();

    QSocketNotifier *m_notifier = nullptr;
    bool m_timeoutTold = false;
};
