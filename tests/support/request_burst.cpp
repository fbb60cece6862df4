/*
 * A worker thread posts requests one at a time to the event loop that owns m_context, and waits on
 * a semaphore for each to be served before posting the next. Counts and timing go into a shared
 * State, which the thread's lambda keeps alive through its own copy of the pointer.
 */
#include "support/request_burst.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QObject>
#include <QSemaphore>
#include <atomic>

struct RequestBurst::State
{
    QSemaphore answered;
    std::atomic<bool> finished{false};
    std::atomic<int> served{0};
    std::atomic<qint64> elapsedUs{0};
};

RequestBurst::RequestBurst(int count, std::function<void()> onServed, int giveUpMs)
    : m_state(std::make_shared<State>())
{
    m_thread = std::thread([this, state = m_state, count, onServed, giveUpMs] {
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < count; ++i) {
            QMetaObject::invokeMethod(
                &m_context,
                [state, onServed] {
                    if (onServed)
                        onServed();
                    state->answered.release();
                },
                Qt::QueuedConnection);
            // A wait that times out ends the loop, so served counts only answered requests.
            if (!state->answered.tryAcquire(1, giveUpMs))
                break;
            ++state->served;
        }
        // elapsedUs is stored before finished, so a reader that sees finished true also sees the
        // final time.
        state->elapsedUs = clock.nsecsElapsed() / 1000;
        state->finished = true;
    });
}

RequestBurst::~RequestBurst()
{
    // Blocks until the loop ends, up to giveUpMs for a request the event loop never serves.
    m_thread.join();
}

bool RequestBurst::finished() const
{
    return m_state->finished;
}

int RequestBurst::served() const
{
    return m_state->served;
}

qint64 RequestBurst::elapsedUs() const
{
    return m_state->elapsedUs;
}
