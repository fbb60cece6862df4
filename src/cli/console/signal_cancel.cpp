#include "cli/console/signal_cancel.h"

#include "platform/failure.h"
#include "platform/terminal_keys.h"

#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <mutex>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t s_signalNumber = 0;
int s_pipe[2] = {-1, -1};
// The time bound is kept by a thread of its own (run_deadline.h): the pipe is
// written from there under this lock, so that it is never written after it
// was closed (its number may belong to another file by then).
std::mutex s_pipeMutex;
std::atomic<bool> s_timedOut{false};

// SIGHUP comes when the terminal closes or the ssh session drops: the user
// is gone, as after SIGTERM, and the run ends the same way, its record kept
// and the port's lock removed.
constexpr int CancelSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction s_previous[std::size(CancelSignals)];

void wake()
{
    const std::lock_guard lock(s_pipeMutex);
    if (s_pipe[1] < 0)
        return;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(s_pipe[1], &byte, 1);
}

extern "C" void onCancelSignal(int signalNumber)
{
    const int savedErrno = errno;
    if (s_signalNumber != 0) {
        // The second one: the user does not want to wait for the next cancel
        // point. The default action ends the program once this handler returns,
        // with the terminal a monitor took keys from given back as it was.
        TerminalKeys::restoreAtOnce();
        std::signal(signalNumber, SIG_DFL);
        std::raise(signalNumber);
    } else {
        s_signalNumber = signalNumber;
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = ::write(s_pipe[1], &byte, 1);
    }
    errno = savedErrno;
}

} // namespace

SignalCancel::SignalCancel(QObject *parent)
    : QObject(parent)
{
    if (::pipe2(s_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        throw Failure(QStringLiteral("cannot create a pipe for Ctrl-C: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    s_signalNumber = 0;
    struct sigaction action = {};
    action.sa_handler = onCancelSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(CancelSignals); ++i) {
        ::sigaction(CancelSignals[i], nullptr, &s_previous[i]);
        // Started under nohup: the user asked to outlive the terminal.
        if (CancelSignals[i] == SIGHUP && s_previous[i].sa_handler == SIG_IGN)
            continue;
        ::sigaction(CancelSignals[i], &action, nullptr);
    }

    m_notifier = new QSocketNotifier(s_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SignalCancel::drain);
}

SignalCancel::~SignalCancel()
{
    for (std::size_t i = 0; i < std::size(CancelSignals); ++i)
        ::sigaction(CancelSignals[i], &s_previous[i], nullptr);
    m_notifier->setEnabled(false);
    const std::lock_guard lock(s_pipeMutex);
    ::close(s_pipe[0]);
    ::close(s_pipe[1]);
    s_pipe[0] = s_pipe[1] = -1;
}

bool SignalCancel::requested()
{
    noticeTimeout();
    return s_signalNumber != 0 || s_timedOut;
}

void SignalCancel::noticeTimeout()
{
    // Told before anything acts on the request, so that the reason comes
    // first on the screen.
    if (s_timedOut && !m_timeoutTold) {
        m_timeoutTold = true;
        emit timeoutPassed();
    }
}

bool SignalCancel::signalled() const
{
    return s_signalNumber != 0;
}

int SignalCancel::signalNumber() const
{
    return s_signalNumber;
}

bool SignalCancel::timedOut() const
{
    return s_timedOut;
}

void SignalCancel::requestForTimeout()
{
    s_timedOut = true;
    // Wakes a question waiting for the terminal and the event loop, as a
    // signal would.
    wake();
}

int SignalCancel::wakeDescriptor() const
{
    return s_pipe[0];
}

void SignalCancel::drain()
{
    char bytes[16];
    while (::read(s_pipe[0], bytes, sizeof bytes) > 0) {
    }
    noticeTimeout();
}
