#pragma once

#include <QtGlobal>
#include <functional>
#include <memory>
#include <thread>

#include <QObject>

// Requests to a thread's event loop as a screen reader sends them when it
// reads a window: another thread posts one, waits until it has been served,
// then posts the next. The whole burst takes as long as the event loop takes
// to notice each request, times the count.
class RequestBurst
{
public:
    // Starts at once, with requests to the event loop of the thread that
    // makes it, where onServed runs for each. A request not served within
    // giveUpMs ends the burst; one left unserved at the end is dropped.
    explicit RequestBurst(int count, std::function<void()> onServed = {}, int giveUpMs = 30000);
    ~RequestBurst();
    RequestBurst(const RequestBurst &) = delete;
    RequestBurst &operator=(const RequestBurst &) = delete;

    // True once every request was served or one was given up.
    bool finished() const;
    int served() const;
    // From the first request posted to the last one served, once finished.
    qint64 elapsedUs() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
    QObject m_context; // whose deletion drops a request left unserved
    std::thread m_thread;
};
