#pragma once

#include "platform/output_file.h"

#include <QJsonObject>
#include <QString>

class ConsoleOutput;

// Where the record of a run goes: standard output with --json, one line
// appended to the --log file. The log is opened before the port, so that a
// station that cannot keep its record refuses to flash rather than flash
// unrecorded.
class RecordOutput
{
public:
    // Where the records go: the log (--log; empty: none) and, with --json,
    // standard output too (toOutput; a station shows its boards' records on
    // standard output its own way).
    RecordOutput(const QString &logFile, bool toOutput);

    // Opens the log; false with a reason when it cannot be appended to.
    bool open(QString *error);
    // Logs and prints one record. A record goes into the log whole or not at
    // all; when the log cannot take it (a full disk), the record is amended
    // to say so (its exit status as recordLostStatus() gives it, and
    // "log_error") before it is printed, and put() is false with the reason.
    bool put(ConsoleOutput &console, QJsonObject &record, QString *error);
    // The record of a run about to be ended outright (run_deadline.h), from
    // the thread that keeps its time: straight to the log and to standard
    // output, each write giving up at once on a reader that takes nothing.
    // Only while put() is not in use.
    void putAtOnce(const QJsonObject &record);

private:
    bool m_json;
    QString m_logName;
    OutputFile m_log;
};
