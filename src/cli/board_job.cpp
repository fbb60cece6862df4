#include "cli/board_job.h"

#include "cli/console/console_output.h"
#include "cli/console/signal_cancel.h"
#include "cli/output/run_deadline.h"
#include "cli/run/run_download.h"
#include "station/exit_codes.h"
#include "station/job_codec.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <unistd.h>

namespace {

const QString Name = QStringLiteral("tarnwick-cli: ");

// Standard input to its end; false when it cannot be read.
bool readAllInput(QByteArray &bytes)
{
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n > 0)
            bytes.append(buffer, n);
        else if (n == 0)
            return true;
        else if (errno != EINTR)
            return false;
    }
}

// Once the job is read, standard input is the null device again, as a
// board's process had it before its job came this way: nothing later in the
// run can take a byte of it for a user's answer.
void inputFromNowhere()
{
    const int nowhere = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (nowhere < 0)
        return;
    ::dup2(nowhere, STDIN_FILENO);
    ::close(nowhere);
}

} // namespace

int runBoardJob()
{
    ConsoleOutput console(false);
    // Typed at a terminal, the job would never end: this is the station's
    // way of handing a board its job, not a user's.
    if (::isatty(STDIN_FILENO) == 1) {
        console.error(Name + QStringLiteral("--board-job reads a board's job from a station, not from a terminal"));
        return ExitCode::UsageError;
    }
    QByteArray bytes;
    if (!readAllInput(bytes)) {
        const int error = errno;
        console.error(Name + QStringLiteral("cannot read the board's job: ") + QString::fromLocal8Bit(::strerror(error)));
        return ExitCode::UsageError;
    }
    inputFromNowhere();
    QString problem;
    const std::optional<FlashJob> job = decodeFlashJob(bytes, &problem);
    if (!job) {
        console.error(Name + QStringLiteral("cannot run the board's job: ") + problem);
        return ExitCode::UsageError;
    }
    std::optional<RunDeadline> deadline;
    if (job->timeoutSeconds)
        deadline.emplace(*job->timeoutSeconds, [] { SignalCancel::requestForTimeout(); });
    return runFlashJob(*job, deadline ? &*deadline : nullptr);
}
