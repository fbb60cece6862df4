#pragma once

#include "station/run_record.h"

#include <QString>
#include <atomic>
#include <optional>

class ConsoleOutput;
class RecordOutput;
class RecordStore;
class RunDeadline;

// Keeps the record of one run, once, whoever ends it: the run at its end, or
// the thread that keeps --timeout when it ends a run that did not stop
// outright (run_deadline.h: the end of a file is waited for whatever comes,
// a record store may not answer). That thread writes the record last armed,
// to the log and standard output, and keeps a board that took a number for
// the store.
//
// With a record store the board's record goes there first. A board whose
// record the store does not take (stopped, locked, its disk full) after it
// was flashed has its own outcome, decided here once and written the same
// everywhere; its record waits on this computer for the store to answer
// again (unstored_records.h), so that its number is accounted for.
class RunRecordKeeper
{
public:
    // timeoutSeconds: the run's --timeout, when deadline is given.
    RunRecordKeeper(RecordOutput &records, ConsoleOutput &console, RunDeadline *deadline, double timeoutSeconds);
    // Takes the record armed back from the deadline's thread.
    ~RunRecordKeeper();
    RunRecordKeeper(const RunRecordKeeper &) = delete;
    RunRecordKeeper &operator=(const RunRecordKeeper &) = delete;

    // What the record says should the run be ended outright from now on: the
    // run so far, timed out (storing: while the store takes its record).
    void armLastRecord(RunRecord::Context last, const RunRecord &soFar, const RecordStore *store, bool storing);
    // The board's record into the store; the run's exit status then, with
    // context's outcome and exit status amended when a flashed board's record
    // was not taken.
    int storeBoard(RecordStore &store, RunRecord::Context &context, const RunRecord &record, int exitStatus);
    // The record to the log and, with --json, standard output; the run's exit
    // status then (recordLostStatus() when the log could not take it), or
    // the timeout's when the deadline's thread is writing it already.
    int put(const RunRecord::Context &context, const RunRecord &record, int exitStatus);

private:
    RecordOutput &m_records;
    ConsoleOutput &m_console;
    RunDeadline *m_deadline;
    double m_timeoutSeconds;
    std::atomic<bool> m_begun{false};
};
