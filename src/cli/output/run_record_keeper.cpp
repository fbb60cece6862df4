/*
 * Writes the record of one run exactly once, whether the run ends normally or is ended by the
 * thread that enforces --timeout. armLastRecord hands that thread, through RunDeadline, a callback
 * holding a timed-out copy of the record so far. storeBoard re-arms that copy before it waits on
 * the record store. put writes the normal record. Both the callback and put first swap m_begun to
 * true, so whichever gets there first writes and the other backs off. The destructor clears the
 * callback, so that thread never calls into a keeper that is gone.
 */
#include "cli/output/run_record_keeper.h"

#include "cli/console/console_output.h"
#include "station/exit_codes.h"
#include "cli/output/record_output.h"
#include "cli/output/run_deadline.h"
#include "platform/failure.h"
#include "records/record_store.h"
#include "records/unstored_records.h"

#include <QElapsedTimer>

namespace {

// Prefix of every error this file prints to the console.
const QString Name = QStringLiteral("tarnwick-cli: ");

} // namespace

RunRecordKeeper::RunRecordKeeper(RecordOutput &records, ConsoleOutput &console, RunDeadline *deadline,
                                 double timeoutSeconds)
    : m_records(records)
    , m_console(console)
    , m_deadline(deadline)
    , m_timeoutSeconds(timeoutSeconds)
{
}

RunRecordKeeper::~RunRecordKeeper()
{
    // Disarms the callback because it captures this; without it the deadline's thread could reach
    // a destroyed keeper.
    if (m_deadline)
        m_deadline->setLastRecord(nullptr);
}

void RunRecordKeeper::armLastRecord(RunRecord::Context last, const RunRecord &soFar, const RecordStore *store,
                                    bool storing)
{
    // Without a deadline nothing can end the run early, so put alone writes the record.
    if (!m_deadline)
        return;
    // last is taken by value, so these timed-out fields never reach the caller's context.
    last.exitStatus = ExitCode::TimedOut;
    last.outcome = QStringLiteral("timed_out");
    last.message = storing ? QStringLiteral("Cancelled after --timeout %1 s while the record store was taking the "
                                            "board's record; the run was ended at once.")
                                 .arg(m_timeoutSeconds)
                           : QStringLiteral("Cancelled after --timeout %1 s; the run did not stop and was ended "
                                            "at once.")
                                 .arg(m_timeoutSeconds);
    std::optional<BoardRecord> unstored;
    // A board record for the unstored-records keeper is made only when there is a store and the
    // board has a serial number.
    if (store && last.serialNumber)
        unstored = soFar.toBoardRecord(last);
    QElapsedTimer since;
    since.start();
    // Everything the callback needs is captured by value now, because it runs later on another
    // thread; only this and m_begun are shared.
    m_deadline->setLastRecord([this, since, unstored, location = store ? std::optional(store->location()) : std::nullopt,
                               json = soFar.toJson(last)]() mutable {
        if (m_begun.exchange(true))
            return;
        // Adds the time since arming to the record's seconds. For example, 12.5 s recorded plus
        // 3000 ms elapsed gives 15.5.
        json.insert(QStringLiteral("seconds"),
                    json.value(QStringLiteral("seconds")).toDouble() + double(since.elapsed()) / 1000.0);
        if (unstored && location) {
            QString problem;
            // The reason in problem is not reported; the record still goes to the log below.
            UnstoredRecords(*location).keep(*unstored, &problem);
        }
        m_records.putAtOnce(json);
    });
}

int RunRecordKeeper::storeBoard(RecordStore &store, RunRecord::Context &context, const RunRecord &record,
                                int exitStatus)
{
    // Armed before addBoard, so a store that never answers is ended with the storing message.
    armLastRecord(context, record, &store, true);
    try {
        store.addBoard(record.toBoardRecord(context));
        return exitStatus;
    } catch (const Failure &failure) {
        m_console.error(Name + failure.reason());
        context.storeError = failure.reason();
    }
    // Only a successful run becomes NotRecorded; a run that already failed keeps its own status.
    if (exitStatus == ExitCode::Success) {
        exitStatus = ExitCode::NotRecorded;
        context.exitStatus = exitStatus;
        context.outcome = QString::fromLatin1(NotRecordedOutcome);
    }
    const UnstoredRecords unstored(store.location());
    QString problem;
    // The record is rebuilt from the amended context, so the kept copy shows the same outcome and
    // storeError as the log.
    if (unstored.keep(record.toBoardRecord(context), &problem))
        m_console.error(Name + QStringLiteral("the board's record is kept in %1 until the store answers again")
                                   .arg(unstored.path()));
    else
        m_console.error(Name + QStringLiteral("the board's record could not be kept for the store either: ") + problem);
    return exitStatus;
}

int RunRecordKeeper::put(const RunRecord::Context &context, const RunRecord &record, int exitStatus)
{
    // If the deadline's callback has already claimed the record, nothing more is written here.
    if (m_begun.exchange(true))
        return ExitCode::TimedOut; // being written, and the program ended, by that thread
    QJsonObject json = record.toJson(context);
    QString error;
    if (!m_records.put(m_console, json, &error)) {
        m_console.error(Name + error);
        // A log that will not take the record changes the exit status through recordLostStatus.
        return recordLostStatus(exitStatus);
    }
    return exitStatus;
}
