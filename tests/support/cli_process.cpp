/*
 * Runs the program under QProcess and gathers its two streams into m_out and m_err as they arrive.
 * The gathering happens in handlers of the ready-read signals, so it only moves on while the
 * test's events run, which the waits make happen through QTest::qWaitFor; waitForEnd also appends
 * what is still buffered once the process has stopped.
 */
#include "support/cli_process.h"

#include <QTest>

#include <csignal>

CliProcess::CliProcess()
{
    // Standard input reads as empty, so a program that reads it gets end of file at once instead
    // of waiting.
    m_process.setStandardInputFile(QProcess::nullDevice());
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput,
                     [this] { m_out += m_process.readAllStandardOutput(); });
    QObject::connect(&m_process, &QProcess::readyReadStandardError,
                     [this] { m_err += m_process.readAllStandardError(); });
}

CliProcess::~CliProcess()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
}

bool CliProcess::start(const QStringList &arguments, const QString &program)
{
    m_process.start(program, arguments);
    return m_process.waitForStarted(10000);
}

void CliProcess::signal(int number)
{
    ::kill(processId(), number);
}

bool CliProcess::waitForEnd(int timeoutMs)
{
    // Once the process has ended, output still buffered but not yet signalled is appended, so that
    // out() and err() hold all of it.
    const bool ended = QTest::qWaitFor([this] { return m_process.state() == QProcess::NotRunning; }, timeoutMs);
    m_out += m_process.readAllStandardOutput();
    m_err += m_process.readAllStandardError();
    return ended;
}

bool CliProcess::waitForOutput(const std::function<bool(const QByteArray &out)> &condition, int timeoutMs)
{
    return QTest::qWaitFor([&] { return condition(m_out); }, timeoutMs);
}

bool CliProcess::waitForError(const QByteArray &text, int timeoutMs)
{
    return QTest::qWaitFor([&] { return m_err.contains(text); }, timeoutMs);
}

QString CliProcess::ending() const
{
    return QStringLiteral("exit %1 (%2)")
        .arg(m_process.exitCode())
        .arg(m_process.exitStatus() == QProcess::NormalExit ? "normal" : "crashed");
}

QString CliProcess::describe() const
{
    return ending() + QStringLiteral("\n--- stdout:\n%1--- stderr:\n%2")
                          .arg(QString::fromLocal8Bit(m_out), QString::fromLocal8Bit(m_err));
}
