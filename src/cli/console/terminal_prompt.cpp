/*
 * Answers the download's message boxes on a terminal. Questions go through answer, which settles
 * them from cancel, --on-error or the terminal, in that order. Only an Ask setting with a terminal
 * reads a typed line, through readAnswerLine.
 */
#include "cli/console/terminal_prompt.h"

#include "cli/console/console_output.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

TerminalPrompt::TerminalPrompt(ConsoleOutput &console, OnError onError,
                               std::function<bool()> cancelRequested, int wakeDescriptor)
    : m_console(console)
    , m_onError(onError)
    , m_cancelRequested(std::move(cancelRequested))
    , m_wakeDescriptor(wakeDescriptor)
{
}

bool TerminalPrompt::show(const Box &box)
{
    // Only YesNo boxes ask; every other box is printed and returns true.
    if (box.buttons == Buttons::YesNo)
        return answer(box.text);
    if (box.icon == Icon::Exclamation)
        m_console.error(box.text);
    else
        m_console.result(box.text);
    return true;
}

bool TerminalPrompt::answer(const QString &question)
{
    // After Ctrl-C the user has already answered: stop.
    if (m_cancelRequested()) {
        m_console.error(question + QStringLiteral(" no (cancelled)"));
        return false;
    }
    switch (m_onError) {
    case OnError::Continue:
        m_console.error(question + QStringLiteral(" yes (--on-error continue)"));
        return true;
    case OnError::Stop:
        m_console.error(question + QStringLiteral(" no (--on-error stop)"));
        return false;
    case OnError::Ask:
        break;
    }
    if (!m_console.canAsk()) {
        m_console.error(question + QStringLiteral(" no (no terminal to ask; --on-error continue goes on)"));
        return false;
    }
    m_console.ask(question + QStringLiteral(" [y/N] "));
    const std::optional<QByteArray> line = readAnswerLine();
    if (!line) {
        // An empty error line follows the question that got no answer.
        m_console.error(QString());
        return false;
    }
    const QByteArray reply = line->trimmed().toLower();
    // Anything but y or yes, ignoring case and surrounding blanks, is no; an empty line is no as
    // well.
    return reply == "y" || reply == "yes";
}

std::optional<QByteArray> TerminalPrompt::readAnswerLine()
{
    QByteArray line;
    for (;;) {
        if (m_cancelRequested())
            return std::nullopt;
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {m_wakeDescriptor, POLLIN, 0}};
        // Without a wake descriptor only standard input is watched; -1 waits with no time limit.
        const int ready = ::poll(fds, m_wakeDescriptor >= 0 ? 2 : 1, -1);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        // A readable wake pipe means a cancel has come, which ends the read even while keys are
        // waiting.
        if (fds[1].revents != 0)
            return std::nullopt;
        char c = 0;
        // Reads one byte at a time, so nothing past the newline is taken from standard input.
        const ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            return std::nullopt;
        if (c == '\n')
            return line;
        line.append(c);
    }
}
