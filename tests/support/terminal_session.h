#pragma once

#include "pty_pair.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <termios.h>

// A program run on a terminal of its own, as a user runs it: a
// pseudo-terminal in the usual line-editing mode (echo, signals from keys,
// line ends translated) is its standard input and standard output; its
// standard error is kept apart. The test types on the terminal's keyboard and
// reads its screen.
class TerminalSession
{
public:
    TerminalSession();

    // The terminal could be made; why not, for QVERIFY2.
    bool isOpen() const { return m_terminal.isOpen(); }
    QString errorString() const { return m_terminal.errorString(); }

    // The terminal's settings as they stand; false when they cannot be read.
    bool settings(termios *now) const;

    bool start(const QString &program, const QStringList &arguments);
    // Until the terminal has left its line-editing mode (the program took
    // it), or timeoutMs passed; false then.
    bool waitForKeysMode(int timeoutMs);
    bool type(const QByteArray &keys) { return m_terminal.write(keys); }
    // What the program has written to the terminal since the last read,
    // until it contains expected or timeoutMs passed.
    QByteArray readScreenUntil(const QByteArray &expected, int timeoutMs);
    // Its standard error so far, until it contains expected or timeoutMs
    // passed.
    QString errorsUntil(const QString &expected, int timeoutMs);
    void signal(int signalNumber);

    // Waits for the end; false when it did not end within timeoutMs (it is
    // killed then).
    bool finish(int timeoutMs);
    int exitCode() const { return m_process.exitCode(); }
    bool normalExit() const { return m_process.exitStatus() == QProcess::NormalExit; }
    QString errors() const { return m_errors; }
    // For failure messages: status, standard error and the screen.
    QString describe() const;

private:
    PtyPair m_terminal;
    QProcess m_process;
    QString m_errors;
    QByteArray m_screen;
};

// Two sets of terminal settings are the same in every flag and character.
bool sameTerminalSettings(const termios &a, const termios &b);
