/*
 * The handler notes the first SIGINT or SIGTERM in a file-scope flag and writes one byte into a
 * non-blocking pipe, whose read end a QSocketNotifier watches, so the event loop wakes and drain()
 * empties it. requestForTimeout() sets a member flag and writes to the same pipe. The destructor
 * puts back the handlers saved by the constructor before closing the pipe.
 */
#include "cli/signal_cancel.h"

#include "platform/failure.h"

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t s_signalNumber = 0;
int s_pipe[2] = {-1, -1};
struct sigaction s_previousInt;
struct sigaction s_previousTerm;

extern "C" void onCancelSignal(int signalNumber)
{
    // write() in the handler may change errno under the code it interrupted, so errno is put back
    // before returning.
    const int savedErrno = errno;
    if (s_signalNumber != 0) {
        // The second one: the user does not want to wait for the next cancel
        // point. The default action ends the program once this handler returns.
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
    // O_NONBLOCK keeps the handler's write from blocking on a full pipe and the drain loop from
    // blocking once it is empty.
    if (::pipe2(s_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        throw Failure(QStringLiteral("cannot create a pipe for Ctrl-C: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    s_signalNumber = 0;
    struct sigaction action = {};
    action.sa_handler = onCancelSignal;
    sigemptyset(&action.sa_mask);
    // Slow system calls interrupted by the handler restart rather than fail with EINTR.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, &s_previousInt);
    ::sigaction(SIGTERM, &action, &s_previousTerm);

    m_notifier = new QSocketNotifier(s_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SignalCancel::drain);
}

SignalCancel::~SignalCancel()
{
    ::sigaction(SIGINT, &s_previousInt, nullptr);
    ::sigaction(SIGTERM, &s_previousTerm, nullptr);
    m_notifier->setEnabled(false);
    ::close(s_pipe[0]);
    ::close(s_pipe[1]);
    s_pipe[0] = s_pipe[1] = -1;
}

bool SignalCancel::requested() const
{
    return s_signalNumber != 0 || m_timedOut;
}

bool SignalCancel::signalled() const
{
    return s_signalNumber != 0;
}

void SignalCancel::requestForTimeout()
{
    m_timedOut = true;
    // Wakes a question waiting for the terminal, as a signal would.
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(s_pipe[1], &byte, 1);
}

int SignalCancel::wakeDescriptor() const
{
    return s_pipe[0];
}

void SignalCancel::drain()
{
    char bytes[16];
    // Reads until the non-blocking pipe is empty, so one activation clears the bytes of several
    // writes.
    while (::read(s_pipe[0], bytes, sizeof bytes) > 0) {
    }
}
