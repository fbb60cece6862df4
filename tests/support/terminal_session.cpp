/*
 * Runs a program whose standard input and output are a pseudo-terminal, set by the constructor to
 * the usual interactive mode, while its standard error is read through QProcess. Tests call start,
 * then wait for the mode to change, type keys, read the screen and errors, and end with finish.
 * Screen text and errors pile up across calls for describe.
 */
#include "terminal_session.h"

#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <iterator>

namespace {

// How often the terminal's mode is looked at while waiting for it to change.
constexpr int ModeLookMs = 10;

} // namespace

TerminalSession::TerminalSession()
{
    // A pseudo-terminal starts raw here (PtyPair); a user's terminal edits
    // lines, echoes, makes signals of Ctrl-C and Ctrl-Z and turns a line end
    // into CR LF on the screen.
    termios usual{};
    // If the terminal did not open or its settings cannot be read, it is left as made.
    if (!settings(&usual))
        return;
    usual.c_iflag |= ICRNL | IXON | BRKINT;
    usual.c_oflag |= OPOST | ONLCR;
    usual.c_lflag |= ICANON | ECHO | ECHOE | ECHOK | ISIG | IEXTEN;
    // 0x03 is Ctrl-C; VMIN 1 with VTIME 0 makes a non-canonical read return once one byte is in.
    usual.c_cc[VINTR] = 0x03;
    usual.c_cc[VMIN] = 1;
    usual.c_cc[VTIME] = 0;
    ::tcsetattr(m_terminal.masterFd(), TCSANOW, &usual);
}

bool TerminalSession::settings(termios *now) const
{
    return m_terminal.isOpen() && ::tcgetattr(m_terminal.masterFd(), now) == 0;
}

bool TerminalSession::start(const QString &program, const QStringList &arguments)
{
    m_process.setProgram(program);
    m_process.setArguments(arguments);
    // Both open the slave device, so the program sees a terminal on each.
    m_process.setStandardInputFile(m_terminal.slavePath());
    m_process.setStandardOutputFile(m_terminal.slavePath());
    // What the tests wait for arrives on standard error.
    m_process.setReadChannel(QProcess::StandardError);
    m_process.start();
    return m_process.waitForStarted();
}

bool TerminalSession::waitForKeysMode(int timeoutMs)
{
    QElapsedTimer elapsed;
    elapsed.start();
    termios now{};
    // Polls while ICANON is still set; a settings read that fails also ends the loop, returning
    // true.
    while (settings(&now) && (now.c_lflag & ICANON) != 0) {
        if (elapsed.elapsed() > timeoutMs || m_process.state() == QProcess::NotRunning)
            return false;
        QThread::msleep(ModeLookMs);
    }
    return true;
}

QByteArray TerminalSession::readScreenUntil(const QByteArray &expected, int timeoutMs)
{
    QElapsedTimer elapsed;
    elapsed.start();
    QByteArray got;
    while (!got.contains(expected) && elapsed.elapsed() < timeoutMs)
        got += m_terminal.read(4096, 20);
    m_screen += got;
    return got;
}

QString TerminalSession::errorsUntil(const QString &expected, int timeoutMs)
{
    QElapsedTimer elapsed;
    elapsed.start();
    for (;;) {
        // m_errors grows across calls, so expected may match text from earlier output.
        m_errors += QString::fromLocal8Bit(m_process.readAllStandardError());
        if (m_errors.contains(expected) || elapsed.elapsed() >= timeoutMs)
            return m_errors;
        // Waits for the time left, at least 1 ms; if nothing arrives, sleeps briefly before
        // looking again.
        if (!m_process.waitForReadyRead(int(std::max<qint64>(1, timeoutMs - elapsed.elapsed()))))
            QThread::msleep(ModeLookMs);
    }
}

void TerminalSession::signal(int signalNumber)
{
    ::kill(pid_t(m_process.processId()), signalNumber);
}

bool TerminalSession::finish(int timeoutMs)
{
    const bool ended = m_process.waitForFinished(timeoutMs);
    if (!ended) {
        // Kills a program still running after timeoutMs and waits again for it to end.
        m_process.kill();
        m_process.waitForFinished();
    }
    m_errors += QString::fromLocal8Bit(m_process.readAllStandardError());
    // Drains the last standard error and screen output so that describe shows them.
    m_screen += m_terminal.readFor(50);
    return ended;
}

QString TerminalSession::describe() const
{
    return QStringLiteral("exit %1 (%2)\n--- stderr:\n%3--- screen:\n%4")
        .arg(m_process.exitCode())
        .arg(normalExit() ? "normal" : "crashed")
        .arg(m_errors, QString::fromLocal8Bit(m_screen));
}

// Compares the four flag words, every control character and both speeds.
bool sameTerminalSettings(const termios &a, const termios &b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag
        && std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc)) && cfgetispeed(&a) == cfgetispeed(&b)
        && cfgetospeed(&a) == cfgetospeed(&b);
}
