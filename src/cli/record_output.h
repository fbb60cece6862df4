#pragma once

#include <QFile>
#include <QJsonObject>
#include <QString>

class ConsoleOutput;
struct CliOptions;

// Where the record of a run goes: standard output with --json, one line
// appended to the --log file. The log is opened before the port, so that a
// station that cannot keep its record refuses to flash rather than flash
// unrecorded.
class RecordOutput
{
public:
    explicit RecordOutput(const CliOptions &options);

    // Opens the log; false with a reason when it cannot be appended to.
    bool open(QString *error);
    // Prints and logs one record; false with a reason when the log could not
    // take it.
    bool put(ConsoleOutput &console, const QJsonObject &record, QString *error);

private:
    bool m_json;
    QFile m_log;
};
