#include <QtGlobal>

#ifdef Q_OS_UNIX

#include "platform/terminal_keys.h"

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

// What restoreAtOnce() puts back, and whether it still must: plain data, so
// that a signal handler may use them.
termios s_found{};
volatile std::sig_atomic_t s_changed = 0;

// Enough for a paste or a held key between two turns of the event loop;
// the rest is taken on the next turn.
constexpr int KeyChunk = 4096;

} // namespace

TerminalKeys::TerminalKeys() = default;

TerminalKeys::~TerminalKeys()
{
    stopWatching();
    restoreAtOnce();
}

bool TerminalKeys::start()
{
    if (s_changed || !::isatty(STDIN_FILENO))
        return false;
    termios found{};
    if (::tcgetattr(STDIN_FILENO, &found) != 0)
        return false;
    termios keys = found;
    keys.c_lflag &= ~tcflag_t(ICANON | ECHO | ECHONL | ISIG | IEXTEN);
    // XON/XOFF from the keyboard would stop this program's own output
    // instead of reaching the target.
    keys.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    keys.c_cc[VMIN] = 1;
    keys.c_cc[VTIME] = 0;
    s_found = found;
    s_changed = 1;
    // TCSANOW: keys typed before the monitor began are kept and sent.
    if (::tcsetattr(STDIN_FILENO, TCSANOW, &keys) != 0) {
        s_changed = 0;
        return false;
    }
    m_notifier = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
    return true;
}

QByteArray TerminalKeys::take()
{
    if (!m_notifier)
        return {};
    // Standard input stays in blocking mode (its open file is shared with
    // the shell): it is read only when poll says a read will not wait.
    pollfd input{STDIN_FILENO, POLLIN, 0};
    if (::poll(&input, 1, 0) != 1)
        return {};
    QByteArray keys(KeyChunk, Qt::Uninitialized);
    const ssize_t n = ::read(STDIN_FILENO, keys.data(), size_t(keys.size()));
    if (n > 0) {
        keys.truncate(n);
        return keys;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN))
        return {};
    // The terminal has gone (hung up, or its input ended): a readable end
    // would wake the loop for ever.
    stopWatching();
    return {};
}

void TerminalKeys::stopWatching()
{
    if (!m_notifier)
        return;
    m_notifier.reset();
}

void TerminalKeys::restoreAtOnce()
{
    if (!s_changed)
        return;
    s_changed = 0;
    const int savedErrno = errno;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &s_found);
    errno = savedErrno;
}

#endif
