#pragma once

#include "support/cli_test_files.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <functional>
#include <sys/types.h>

// tarnwick-cli (or a copy of it) as a process of its own while the test goes
// on, what it writes read as it comes whenever the test's events run; killed
// if it still runs when the object goes.
class CliProcess
{
public:
    CliProcess();
    ~CliProcess();
    CliProcess(const CliProcess &) = delete;
    CliProcess &operator=(const CliProcess &) = delete;

    bool start(const QStringList &arguments, const QString &program = cliProgram());
    void signal(int number);
    pid_t processId() const { return pid_t(m_process.processId()); }

    bool waitForEnd(int timeoutMs);
    // Until what it has written to standard output so far meets condition.
    bool waitForOutput(const std::function<bool(const QByteArray &out)> &condition, int timeoutMs);
    bool waitForError(const QByteArray &text, int timeoutMs);

    bool running() const { return m_process.state() == QProcess::Running; }
    QProcess::ExitStatus exitStatus() const { return m_process.exitStatus(); }
    int exitCode() const { return m_process.exitCode(); }
    QByteArray out() const { return m_out; }
    QByteArray err() const { return m_err; }
    // "exit 3 (normal)", for a failure message.
    QString ending() const;
    // How it ended and all it wrote.
    QString describe() const;

private:
    QProcess m_process;
    QByteArray m_out;
    QByteArray m_err;
};
