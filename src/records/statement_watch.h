#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// A bound on a statement that the database's own timeouts cannot give. A
// PostgreSQL server that is stopped (SIGSTOP, a hung machine, a network
// that drops packets) never answers: its statement and lock timeouts run
// on the server, and libpq waits on the socket for ever. The watch cuts the
// connection's socket from a thread of its own when the bound passes, so
// that the waiting call returns with an error at once and the connection is
// known to be broken.
class StatementWatch
{
public:
    StatementWatch();
    ~StatementWatch();
    StatementWatch(const StatementWatch &) = delete;
    StatementWatch &operator=(const StatementWatch &) = delete;

    // Until disarm(): the socket is cut once bound has passed.
    void arm(int socket, std::chrono::milliseconds bound);
    // Whether the bound passed and the socket was cut.
    bool disarm();

private:
    void watch();

    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_socket = -1;
    std::chrono::steady_clock::time_point m_due;
    bool m_cut = false;
    bool m_ending = false;
    std::thread m_thread;
};

// Arms a watch for one scope; fired() says whether it cut the socket.
class WatchedStatement
{
public:
    WatchedStatement(StatementWatch *watch, int socket, std::chrono::milliseconds bound)
        : m_watch(socket >= 0 ? watch : nullptr)
    {
        if (m_watch)
            m_watch->arm(socket, bound);
    }
    ~WatchedStatement() { fired(); }
    WatchedStatement(const WatchedStatement &) = delete;
    WatchedStatement &operator=(const WatchedStatement &) = delete;

    bool fired()
    {
        if (!m_watch)
            return m_fired;
        m_fired = m_watch->disarm();
        m_watch = nullptr;
        return m_fired;
    }

private:
    StatementWatch *m_watch;
    bool m_fired = false;
};

// Ends every exchange on a socket at once: both directions shut down, the
// descriptor left open for its owner to close.
void cutSocket(int socket);
