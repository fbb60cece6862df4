/*
 * Sends each run's record as one compact JSON line to the --log file, opened for appending, and
 * with --json to standard output too. put() is the normal path, through ConsoleOutput, and reports
 * a log that failed; putAtOnce() writes straight to the descriptors and ignores every failure.
 */
#include "cli/output/record_output.h"

#include "cli/console/console_output.h"
#include "station/exit_codes.h"

#include "platform/write_bound.h"

#include <QJsonDocument>
#include <unistd.h>

namespace {

QString logFailure(const QString &name, const QString &reason)
{
    return QStringLiteral("cannot append to the log %1: %2").arg(name, reason);
}

QByteArray jsonLine(const QJsonObject &record)
{
    // Compact JSON holds no newline, so the one appended ends the record and each line of the log
    // is one record.
    return QJsonDocument(record).toJson(QJsonDocument::Compact) + '\n';
}

} // namespace

RecordOutput::RecordOutput(const QString &logFile, bool toOutput)
    : m_json(toOutput)
    , m_logName(logFile)
{
}

bool RecordOutput::open(QString *error)
{
    // Without --log there is nothing to open; the log stays closed and both put methods skip it.
    if (m_logName.isEmpty())
        return true;
    // Appending, one write(2) per record at the end of the file, so records
    // of runs on other ports never interleave.
    QString reason;
    if (!m_log.open(m_logName, OutputFile::Mode::Append, &reason)) {
        *error = logFailure(m_logName, reason);
        return false;
    }
    return true;
}

void RecordOutput::putAtOnce(const QJsonObject &record)
{
    const QByteArray line = jsonLine(record);
    QString reason;
    if (m_log.isOpen())
        m_log.writeWhole(line, &reason);
    if (m_json) {
        int error = 0;
        // Straight to the descriptor rather than through ConsoleOutput; the error is not looked
        // at.
        WriteBound::writeAll(STDOUT_FILENO, line.constData(), line.size(), &error);
    }
}

bool RecordOutput::put(ConsoleOutput &console, QJsonObject &record, QString *error)
{
    bool kept = true;
    if (m_log.isOpen()) {
        QString reason;
        kept = m_log.writeWhole(jsonLine(record), &reason);
        if (!kept) {
            *error = logFailure(m_logName, reason) + QStringLiteral("; the record of this run is not in it");
            const QString status = QStringLiteral("exit_status");
            // The caller's record is changed in place, so the line printed next carries the
            // amended exit status and the log's reason.
            record.insert(status, recordLostStatus(record.value(status).toInt()));
            record.insert(QStringLiteral("log_error"), *error);
        }
    }
    if (m_json)
        console.raw(jsonLine(record));
    return kept;
}
