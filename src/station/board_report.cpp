#include "station/board_report.h"

#include "platform/write_bound.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// The station redraws its lines five times a second; progress more often
// would only fill the pipe.
constexpr qint64 ProgressEveryMs = 100;

// The descriptor the environment names, if it is an open pipe: a variable
// left over in a user's environment must not send JSON into another file.
int reportDescriptor()
{
    const QString value = qEnvironmentVariable(BoardReportVariable);
    bool ok = false;
    const int fd = value.toInt(&ok);
    // Digits alone: no sign, blank or leading zero that toInt() would take.
    if (!ok || fd < 0 || value != QString::number(fd))
        return -1;
    struct stat status{};
    if (::fcntl(fd, F_GETFD) == -1 || ::fstat(fd, &status) != 0 || !S_ISFIFO(status.st_mode))
        return -1;
    return fd;
}

} // namespace

BoardReport::BoardReport()
    : m_fd(reportDescriptor())
{
}

void BoardReport::send(const BoardEvent &event)
{
    if (m_fd < 0)
        return;
    const QByteArray line = boardEventLine(event);
    int error = 0;
    // A station that has gone away (the pipe closed) is no reason to stop
    // the download; it will hear no more.
    if (WriteBound::writeAll(m_fd, line.constData(), line.size(), &error) != line.size())
        m_fd = -1;
}

void BoardReport::keepLine(const QString &text)
{
    send({.kind = BoardEvent::Kind::Line, .text = text, .figures = {}});
}

void BoardReport::statusChanged(StatusKind, const QString &text)
{
    send({.kind = BoardEvent::Kind::Status, .text = text, .figures = {}});
}

void BoardReport::fileStarted(const FileStart &file)
{
    // Not a board of a station: the lines sent are not even looked at.
    if (!active())
        return;
    m_sending = true;
    m_lines = file.lines;
    m_linesDone = 0;
    m_sendingSince.start();
    m_lastProgress.start();
    const ProgressFigures figures = progressOfFile(m_lines, 0, 0);
    send({.kind = BoardEvent::Kind::File,
          .text = memoryLabel(file.memory),
          .figures = figures});
}

void BoardReport::linesDone(int done)
{
    m_linesDone = done;
    if (m_sending && m_lastProgress.elapsed() >= ProgressEveryMs)
        sendProgress(false);
}

void BoardReport::sendProgress(bool complete)
{
    ProgressFigures figures = progressOfFile(m_lines, m_linesDone, m_sendingSince.elapsed());
    if (complete)
        figures.done = figures.total;
    m_lastProgress.start();
    send({.kind = BoardEvent::Kind::Progress, .text = {}, .figures = figures});
}

void BoardReport::fileEnded(MemoryKind)
{
    if (m_sending)
        sendProgress(true);
    m_sending = false;
}

void BoardReport::runEnded(DownloadOutcome, const QString &message)
{
    m_sending = false;
    if (!message.isEmpty())
        send({.kind = BoardEvent::Kind::Status, .text = message, .figures = {}});
}
