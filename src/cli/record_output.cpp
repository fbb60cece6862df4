#include "cli/record_output.h"

#include "cli/cli_options.h"
#include "cli/console_output.h"

#include <QJsonDocument>

RecordOutput::RecordOutput(const CliOptions &options)
    : m_json(options.json)
{
    m_log.setFileName(options.logFile);
}

bool RecordOutput::open(QString *error)
{
    if (m_log.fileName().isEmpty())
        return true;
    // Unbuffered and appending: each record is one write(2) at the end of the
    // file, so records of runs on other ports never interleave.
    if (!m_log.open(QIODevice::Append | QIODevice::Unbuffered)) {
        *error = QStringLiteral("cannot append to the log %1: %2").arg(m_log.fileName(), m_log.errorString());
        return false;
    }
    return true;
}

bool RecordOutput::put(ConsoleOutput &console, const QJsonObject &record, QString *error)
{
    const QByteArray line = QJsonDocument(record).toJson(QJsonDocument::Compact) + '\n';
    if (m_json)
        console.raw(line);
    if (!m_log.isOpen())
        return true;
    if (m_log.write(line) != line.size()) {
        *error = QStringLiteral("cannot append to the log %1: %2").arg(m_log.fileName(), m_log.errorString());
        return false;
    }
    return true;
}
