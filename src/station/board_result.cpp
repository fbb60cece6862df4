/*
 * Builds the outcome of an ended board process. When the process left a record, its own record is
 * used. Otherwise a record is made here through RunRecord, naming how the process ended and the
 * last line it wrote to standard error.
 */
#include "station/board_result.h"

#include "station/board_process.h"
#include "station/exit_codes.h"
#include "station/run_record.h"

BoardOutcome boardOutcome(const BoardProcess &process, const QString &port, int lostBaud, bool endedForTimeout)
{
    // A normal exit keeps its own code, so 3 stays 3. A process killed by a signal counts as lost,
    // or as timed out when the station ended it for its time bound.
    int exitStatus = process.endedNormally() ? process.exitCode() : ExitCode::BoardLost;
    if (endedForTimeout && !process.endedNormally())
        exitStatus = ExitCode::TimedOut;
    const QJsonObject left = process.record();
    if (!left.isEmpty())
        return boardOutcomeOf(left, exitStatus, port, process.seconds());
    // A board without a record is no board done, whatever its status.
    if (exitStatus == ExitCode::Success)
        exitStatus = ExitCode::BoardLost;
    RunRecord::Context context;
    context.port = port;
    context.baud = lostBaud;
    context.exitStatus = exitStatus;
    // How it ended, and the last thing it said, if anything.
    QString why = process.endText();
    // Appended only when endText does not already hold it, as it does for a process that could not
    // start ("not started: ...").
    if (!process.lastErrorLine().isEmpty() && !why.contains(process.lastErrorLine()))
        why += QStringLiteral("; its last words: ") + process.lastErrorLine();
    if (exitStatus == ExitCode::TimedOut) {
        context.outcome = QStringLiteral("timed_out");
        context.message = QStringLiteral("the download process of this board was ended after --timeout: ") + why;
    } else {
        context.outcome = QStringLiteral("lost");
        context.message = QStringLiteral("the download process of this board ended abnormally: ") + why;
    }
    QJsonObject record = RunRecord().toJson(context);
    record.insert(QStringLiteral("seconds"), process.seconds());
    return boardOutcomeOf(record, exitStatus, port, process.seconds());
}
