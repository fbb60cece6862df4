#include "station/board_result.h"

#include "station/board_process.h"
#include "station/exit_codes.h"
#include "station/run_record.h"

BoardResult boardResult(const BoardProcess &process, const QString &port, int lostBaud, bool endedForTimeout)
{
    BoardResult result;
    result.exitStatus = process.endedNormally() ? process.exitCode() : ExitCode::BoardLost;
    if (endedForTimeout && !process.endedNormally())
        result.exitStatus = ExitCode::TimedOut;
    result.record = process.record();
    if (!result.record.isEmpty())
        return result;
    // A board without a record is no board done, whatever its status.
    if (result.exitStatus == ExitCode::Success)
        result.exitStatus = ExitCode::BoardLost;
    RunRecord::Context context;
    context.port = port;
    context.baud = lostBaud;
    context.exitStatus = result.exitStatus;
    // How it ended, and the last thing it said, if anything.
    QString why = process.endText();
    if (!process.lastErrorLine().isEmpty() && !why.contains(process.lastErrorLine()))
        why += QStringLiteral("; its last words: ") + process.lastErrorLine();
    if (result.exitStatus == ExitCode::TimedOut) {
        context.outcome = QStringLiteral("timed_out");
        context.message = QStringLiteral("the download process of this board was ended after --timeout: ") + why;
    } else {
        context.outcome = QStringLiteral("lost");
        context.message = QStringLiteral("the download process of this board ended abnormally: ") + why;
    }
    result.record = RunRecord().toJson(context);
    result.record.insert(QStringLiteral("seconds"), process.seconds());
    return result;
}
