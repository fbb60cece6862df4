#include "records/statement_watch.h"

StatementWatch::StatementWatch()
    : m_thread([this] { watch(); })
{
}

StatementWatch::~StatementWatch()
{
    {
        const std::lock_guard lock(m_mutex);
        m_ending = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void StatementWatch::arm(int socket, std::chrono::milliseconds bound)
{
    {
        const std::lock_guard lock(m_mutex);
        m_socket = socket;
        m_due = std::chrono::steady_clock::now() + bound;
        m_cut = false;
    }
    m_changed.notify_all();
}

bool StatementWatch::disarm()
{
    const std::lock_guard lock(m_mutex);
    m_socket = -1;
    return m_cut;
}

void StatementWatch::watch()
{
    std::unique_lock lock(m_mutex);
    while (!m_ending) {
        if (m_socket < 0) {
            m_changed.wait(lock);
            continue;
        }
        // Woken early (a new statement armed, the end), everything is
        // looked at again.
        const auto due = m_due;
        if (m_changed.wait_until(lock, due) == std::cv_status::no_timeout)
            continue;
        if (m_socket < 0 || std::chrono::steady_clock::now() < m_due)
            continue;
        // Under the lock: the statement cannot end and its connection be
        // closed (the descriptor reused) while the socket is cut.
        cutSocket(m_socket);
        m_cut = true;
        m_socket = -1;
    }
}
