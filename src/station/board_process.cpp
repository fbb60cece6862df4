#include "station/board_process.h"

#include "platform/file_name.h"

#include <QJsonDocument>
#include <cerrno>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

// A program, its arguments and its environment as execve() takes them, each
// argument the bytes of its QString (platform/file_name.h), built before the
// fork: after it only async-signal-safe calls are allowed.
struct ExactExec
{
    ExactExec(const QString &program, const QStringList &arguments, const QByteArrayList &extraVariables)
    {
        arguments_ << fileNameBytes(program);
        for (const QString &argument : arguments)
            arguments_ << fileNameBytes(argument);
        for (char **variable = environ; *variable != nullptr; ++variable)
            variables << QByteArray(*variable);
        variables << extraVariables;
        argv = pointers(arguments_);
        envp = pointers(variables);
    }

    static std::vector<char *> pointers(QByteArrayList &list)
    {
        std::vector<char *> result;
        for (QByteArray &item : list)
            result.push_back(item.data());
        result.push_back(nullptr);
        return result;
    }

    QByteArrayList arguments_;
    QByteArrayList variables;
    std::vector<char *> argv;
    std::vector<char *> envp;
};

// Splits complete lines off the front of pending.
QList<QByteArray> completeLines(QByteArray &pending)
{
    QList<QByteArray> lines;
    qsizetype end;
    while ((end = pending.indexOf('\n')) >= 0) {
        lines << pending.left(end);
        pending.remove(0, end + 1);
    }
    return lines;
}

} // namespace

BoardProcess::BoardProcess(const QString &program, const QStringList &arguments, const QByteArray &input,
                           Listener listener)
    : m_listener(std::move(listener))
    , m_input(input)
{
    m_process.setProgram(program);
    m_process.setArguments(arguments);
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        m_reportRead = fds[0];
        m_reportWrite = fds[1];
        // The board's end of the pipe blocks, as its other outputs do;
        // WriteBound bounds its writes.
        ::fcntl(m_reportWrite, F_SETFL, 0);
        m_reportWatch = std::make_unique<QSocketNotifier>(m_reportRead, QSocketNotifier::Read);
        QObject::connect(m_reportWatch.get(), &QSocketNotifier::activated, [this] { readEvents(); });
    }
    // Out of the terminal's process group, so that Ctrl-C reaches the
    // station alone, which passes it on once; and ended with the station,
    // should it die. The program is started here, with its arguments as
    // bytes: QProcess would turn a byte of a file name that is not UTF-8 into
    // U+FFFD, and the board would look for another file. Should execve()
    // fail, QProcess tries the same program and reports the failure.
    const QByteArrayList variables{QByteArray(BoardReportVariable) + '='
                                   + (m_reportWrite >= 0 ? QByteArray::number(m_reportWrite) : "")};
    const auto exec = std::make_shared<ExactExec>(program, arguments, variables);
    const int reportWrite = m_reportWrite;
    m_process.setChildProcessModifier([exec, reportWrite] {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (reportWrite >= 0)
            ::fcntl(reportWrite, F_SETFD, 0); // the board's, across execve()
        ::execve(exec->argv.front(), exec->argv.data(), exec->envp.data());
    });
    QObject::connect(&m_process, &QProcess::started, [this] {
        if (m_listener.started)
            m_listener.started();
    });
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] { m_out += m_process.readAllStandardOutput(); });
    QObject::connect(&m_process, &QProcess::readyReadStandardError, [this] { readErrors(); });
    QObject::connect(&m_process, &QProcess::finished, [this](int code, QProcess::ExitStatus status) {
        m_out += m_process.readAllStandardOutput();
        readErrors();
        m_exitCode = code;
        m_endedNormally = status == QProcess::NormalExit;
        end();
    });
    QObject::connect(&m_process, &QProcess::errorOccurred, [this](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        m_lastErrorLine = m_process.errorString();
        m_failedToStart = true;
        end();
    });
}

BoardProcess::~BoardProcess()
{
    // A board still running when its object goes (its supervisor went
    // first) is killed and waited for, its listener told nothing: whoever
    // listened may be gone.
    QObject::disconnect(&m_process, nullptr, nullptr, nullptr);
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished();
    }
    m_reportWatch.reset();
    for (int fd : {m_reportRead, m_reportWrite}) {
        if (fd >= 0)
            ::close(fd);
    }
}

QString BoardProcess::endText() const
{
    if (!m_ended)
        return QStringLiteral("still running");
    if (m_failedToStart)
        return QStringLiteral("not started: ") + m_lastErrorLine;
    if (!m_endedNormally) {
        // A process that a signal ended has the signal as its code.
        return QStringLiteral("killed by signal %1 (%2)")
            .arg(m_exitCode)
            .arg(QString::fromLocal8Bit(::strsignal(m_exitCode)));
    }
    return QStringLiteral("exit status %1").arg(m_exitCode);
}

void BoardProcess::start()
{
    m_since.start();
    m_process.start();
    // Written as the board reads it; the end of its input follows the last
    // byte.
    if (m_process.isOpen()) {
        m_process.write(m_input);
        m_process.closeWriteChannel();
    }
    m_input.clear();
    // The board holds the write end now: the pipe ends with the board.
    if (m_reportWrite >= 0) {
        ::close(m_reportWrite);
        m_reportWrite = -1;
    }
}

void BoardProcess::signal(int number)
{
    if (!m_ended && m_process.processId() > 0)
        ::kill(pid_t(m_process.processId()), number);
}

QJsonObject BoardProcess::record() const
{
    const QJsonDocument document = QJsonDocument::fromJson(m_out.trimmed().split('\n').constLast());
    return m_endedNormally && document.isObject() ? document.object() : QJsonObject();
}

void BoardProcess::readErrors()
{
    m_errPartial += m_process.readAllStandardError();
    for (const QByteArray &bytes : completeLines(m_errPartial)) {
        const QString line = QString::fromLocal8Bit(bytes);
        if (line.trimmed().isEmpty())
            continue;
        m_lastErrorLine = line;
        m_listener.errorLine(line);
    }
}

void BoardProcess::readEvents()
{
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(m_reportRead, buffer, sizeof buffer);
        if (n > 0) {
            m_eventPartial.append(buffer, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // Nothing more is there yet; or the board has closed its end (0),
        // or the pipe failed: nothing more will come, and a pipe that stays
        // readable must not wake the loop again and again.
        if ((n == 0 || errno != EAGAIN) && m_reportWatch)
            m_reportWatch->setEnabled(false);
        break;
    }
    for (const QByteArray &line : completeLines(m_eventPartial)) {
        if (const std::optional<BoardEvent> event = boardEventFromLine(line))
            m_listener.event(*event);
    }
}

void BoardProcess::end()
{
    if (m_ended)
        return;
    if (m_reportRead >= 0)
        readEvents();
    m_seconds = double(m_since.elapsed()) / 1000.0;
    m_ended = true;
    m_listener.ended();
}
