#include "cli/console/console_output.h"

#include "cli/console/terminal_text.h"
#include "cli/console/terminal_width.h"
#include "platform/write_bound.h"

#include <QByteArray>
#include <unistd.h>

ConsoleOutput::ConsoleOutput(bool quiet)
    : m_quiet(quiet)
    , m_errorIsTerminal(::isatty(STDERR_FILENO) == 1)
{
}

bool ConsoleOutput::canAsk() const
{
    return m_errorIsTerminal && ::isatty(STDIN_FILENO) == 1;
}

int ConsoleOutput::errorColumns() const
{
    return terminalColumns(STDERR_FILENO);
}

bool ConsoleOutput::outputIsTerminal() const
{
    return ::isatty(STDOUT_FILENO) == 1;
}

int ConsoleOutput::outputColumns() const
{
    return terminalColumns(STDOUT_FILENO);
}

void ConsoleOutput::write(int fd, const QByteArray &bytes)
{
    // Plain write(2) calls: nothing buffered is lost when a second Ctrl-C ends
    // the program at once, and the two streams appear in the order written.
    // A closed pipe or a full disk leaves nothing more to tell anyone; a pipe
    // nobody reads holds the run no longer than its --timeout.
    int error = 0;
    WriteBound::writeAll(fd, bytes.constData(), bytes.size(), &error);
}

void ConsoleOutput::endProgress()
{
    if (m_barShown)
        write(STDERR_FILENO, "\n");
    m_barShown = false;
}

void ConsoleOutput::raw(const QByteArray &bytes)
{
    endProgress();
    write(STDOUT_FILENO, bytes);
}

void ConsoleOutput::rawError(const QByteArray &bytes)
{
    endProgress();
    write(STDERR_FILENO, bytes);
}

void ConsoleOutput::result(const QString &text)
{
    if (m_resultsAside) {
        note(text);
        return;
    }
    endProgress();
    write(STDOUT_FILENO, terminalText(text).toLocal8Bit() + '\n');
}

void ConsoleOutput::note(const QString &text)
{
    if (m_quiet)
        return;
    endProgress();
    write(STDERR_FILENO, terminalText(text).toLocal8Bit() + '\n');
}

void ConsoleOutput::error(const QString &text)
{
    endProgress();
    write(STDERR_FILENO, terminalText(text).toLocal8Bit() + '\n');
    if (m_errorCopy)
        m_errorCopy(text);
}

void ConsoleOutput::ask(const QString &text)
{
    endProgress();
    write(STDERR_FILENO, terminalText(text).toLocal8Bit());
}

void ConsoleOutput::progress(const QString &text, bool final)
{
    if (m_quiet)
        return;
    if (!m_errorIsTerminal) {
        write(STDERR_FILENO, terminalText(text).toLocal8Bit() + '\n');
        return;
    }
    // Back to the start of the line, the new bar, the rest of the old one erased.
    write(STDERR_FILENO, '\r' + terminalText(text).toLocal8Bit() + "\x1b[K");
    m_barShown = true;
    if (final)
        endProgress();
}
