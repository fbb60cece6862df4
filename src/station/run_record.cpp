/*
 * Collects one download run's events into a record, then renders it as JSON or as a record-store
 * row. The observer calls arrive in run order. versionKnown keeps the bootloader version, and
 * fileStarted appends an entry timed from the record's creation. lineAnswered updates the newest
 * entry and remembers the last refused line, and fileEnded and runEnded stamp end times. toJson
 * and toBoardRecord merge that state with the command line's Context and take their failure text
 * from reason(). outcomeWord supplies the one-word outcome the Context carries.
 */
#include "station/run_record.h"

#include "app/app_info.h"
#include "download/tokens.h"

#include <QJsonArray>
#include <QLocale>

namespace {

double seconds(qint64 ms)
{
    // Keeps the fraction: 1250 ms gives 1.25.
    return double(ms) / 1000.0;
}

// The first planned file with the same memory and path wins; an unplanned file gives an empty
// string, and toJson then leaves out its sha256 key.
QString plannedSha256(const RunRecord::Context &context, MemoryKind memory, const QString &path)
{
    for (const RunRecord::Context::PlannedFile &planned : context.plannedFiles) {
        if (planned.memory == memory && planned.path == path)
            return planned.sha256;
    }
    return {};
}

} // namespace

void RunRecord::versionKnown(const BootloaderVersion &version)
{
    m_version = version;
}

void RunRecord::fileStarted(const FileStart &file)
{
    // Later line events and end stamps always go to the last entry, so each file's lines must be
    // reported after its start and before the next file starts.
    File entry;
    entry.memory = file.memory;
    entry.path = file.path;
    entry.lines = file.linesToSend;
    entry.startMs = m_since.elapsed();
    m_files.append(entry);
}

void RunRecord::lineAnswered(int lineNumber, int sends, LineAnswer answer)
{
    // Line events that come before any file has started are dropped.
    if (m_files.isEmpty())
        return;
    File &file = m_files.back();
    ++file.linesSent;
    // sends counts every transmission of the line, so only the ones after the first are resends:
    // sends 3 adds 2, and sends 0 or 1 add nothing.
    file.resends += qMax(0, sends - 1);
    const QString memory = file.memory == MemoryKind::Eeprom ? QStringLiteral("EEPROM") : QStringLiteral("flash");
    switch (answer) {
    case LineAnswer::None:
        m_lastTrouble = QStringLiteral("no answer to line %1 of the %2 file").arg(lineNumber).arg(memory);
        break;
    case LineAnswer::ChecksumError:
        m_lastTrouble = QStringLiteral("checksum error on line %1 of the %2 file").arg(lineNumber).arg(memory);
        break;
    case LineAnswer::PageError:
        m_lastTrouble = QStringLiteral("page error on line %1 of the %2 file").arg(lineNumber).arg(memory);
        break;
    default:
        break;
    }
}

void RunRecord::fileEnded(MemoryKind)
{
    // The memory argument is not checked: the end goes to the newest entry, and only when it has
    // none yet, so a repeated call keeps the first time.
    if (!m_files.isEmpty() && !m_files.back().endMs)
        m_files.back().endMs = m_since.elapsed();
}

void RunRecord::runEnded(DownloadOutcome outcome, const QString &message)
{
    m_outcome = outcome;
    m_message = message;
    m_endMs = m_since.elapsed();
    // A file cut short by the run's end gets the run's end time as its own.
    if (!m_files.isEmpty() && !m_files.back().endMs)
        m_files.back().endMs = m_endMs;
}

QJsonObject RunRecord::toJson(const Context &context) const
{
    QJsonObject object;
    object.insert(QStringLiteral("exit_status"), context.exitStatus);
    object.insert(QStringLiteral("outcome"), context.outcome);
    // A non-empty context.message takes the place of the run's final message.
    object.insert(QStringLiteral("message"), context.message.isEmpty() ? m_message : context.message);
    if (!context.failureReason.isEmpty())
        object.insert(QStringLiteral("failure_reason"), context.failureReason);
    if (!context.traceError.isEmpty())
        object.insert(QStringLiteral("trace_error"), context.traceError);
    if (!context.storeError.isEmpty())
        object.insert(QStringLiteral("store_error"), context.storeError);
    // Empty optional keys such as failure_reason or station are left out, while device, baud,
    // adapter_serial and the bootloader fields are written as null.
    object.insert(QStringLiteral("port"), context.port);
    object.insert(QStringLiteral("device"), context.device.isEmpty() ? QJsonValue() : QJsonValue(context.device));
    object.insert(QStringLiteral("baud"), context.baud > 0 ? QJsonValue(context.baud) : QJsonValue());
    // The number as the bootloader wrote it (1.3, not the nearest float).
    object.insert(QStringLiteral("bootloader_version"),
                  m_version && m_version->reported ? QJsonValue(formatVersionNumber(m_version->number, QLocale::c()).toDouble())
                                                   : QJsonValue());
    object.insert(QStringLiteral("bootloader_version_text"),
                  m_version && m_version->reported ? QJsonValue(m_version->text) : QJsonValue());
    // A record taken before runEnded counts the time elapsed so far.
    object.insert(QStringLiteral("seconds"), seconds(m_endMs.value_or(m_since.elapsed())));
    if (context.started.isValid())
        object.insert(QStringLiteral("time_stamp"), context.started.toUTC().toString(Qt::ISODateWithMs));
    object.insert(QStringLiteral("version"), AppInfo::versionText());
    object.insert(QStringLiteral("adapter_serial"),
                  context.adapterSerial.isEmpty() ? QJsonValue() : QJsonValue(context.adapterSerial));
    // A successful run has no reason key at all.
    if (context.outcome != QLatin1String("success"))
        object.insert(QStringLiteral("reason"), reason(context));
    if (context.bootloaderAnnounced)
        object.insert(QStringLiteral("bootloader_announced"), *context.bootloaderAnnounced);
    if (context.serialNumber)
        object.insert(QStringLiteral("serial_number"), *context.serialNumber);
    if (!context.station.isEmpty())
        object.insert(QStringLiteral("station"), context.station);
    if (!context.operatorName.isEmpty())
        object.insert(QStringLiteral("operator"), context.operatorName);
    QJsonArray files;
    // Files are listed in the order they were started. A planned file that never started is
    // missing here, though toBoardRecord still lists it.
    for (const File &file : m_files) {
        QJsonObject entry;
        entry.insert(QStringLiteral("kind"),
                     file.memory == MemoryKind::Eeprom ? QStringLiteral("eeprom") : QStringLiteral("flash"));
        entry.insert(QStringLiteral("path"), file.path);
        if (const QString sha = plannedSha256(context, file.memory, file.path); !sha.isEmpty())
            entry.insert(QStringLiteral("sha256"), sha);
        entry.insert(QStringLiteral("lines"), file.lines);
        entry.insert(QStringLiteral("lines_sent"), file.linesSent);
        entry.insert(QStringLiteral("resends"), file.resends);
        // A file started at 200 ms and ended at 5200 ms gives 5 seconds; one still open is
        // measured up to now.
        entry.insert(QStringLiteral("seconds"), seconds(file.endMs.value_or(m_since.elapsed()) - file.startMs));
        files.append(entry);
    }
    object.insert(QStringLiteral("files"), files);
    return object;
}

QString RunRecord::reason(const Context &context) const
{
    // A not_recorded outcome means the board was flashed, so only the store's refusal is given as
    // the reason.
    if (context.outcome == QLatin1String("success"))
        return {};
    const QString notTaken = QStringLiteral("the record store did not take its record: ") + context.storeError;
    if (context.outcome == QLatin1String(NotRecordedOutcome))
        return QStringLiteral("flashed, but ") + notTaken;
    // The first non-empty of context.message, the run's message and m_lastTrouble, which may
    // itself be empty; a store error is then appended after a semicolon.
    QString reason = !context.message.isEmpty() ? context.message : m_message.isEmpty() ? m_lastTrouble : m_message;
    if (!context.storeError.isEmpty())
        reason += QStringLiteral("; ") + notTaken;
    return reason;
}

BoardRecord RunRecord::toBoardRecord(const Context &context) const
{
    BoardRecord board;
    board.time = context.started.toUTC();
    board.station = context.station;
    board.operatorName = context.operatorName;
    board.programVersion = AppInfo::versionText();
    board.port = context.port;
    board.device = context.device;
    board.adapterSerial = context.adapterSerial;
    // When the bootloader never reported a version, both bootloader fields keep their defaults.
    if (m_version && m_version->reported) {
        board.bootloaderText = m_version->text;
        board.bootloaderVersion = formatVersionNumber(m_version->number, QLocale::c());
    }
    // Rows follow the plan rather than the events, so a file that was never started still appears
    // with zero counts. When one memory and path was started twice, the inner loop leaves the last
    // entry's counts.
    for (const Context::PlannedFile &planned : context.plannedFiles) {
        FileRecord entry{planned.memory == MemoryKind::Eeprom ? QStringLiteral("eeprom") : QStringLiteral("flash"),
                         planned.path, planned.sha256, 0, 0, 0};
        for (const File &file : m_files) {
            if (file.memory == planned.memory && file.path == planned.path) {
                entry.lines = file.lines;
                entry.linesSent = file.linesSent;
                entry.resends = file.resends;
            }
        }
        board.files.append(entry);
    }
    board.outcome = context.outcome;
    board.reason = reason(context);
    board.exitStatus = context.exitStatus;
    board.serialNumber = context.serialNumber;
    board.seconds = seconds(m_endMs.value_or(m_since.elapsed()));
    return board;
}

QString outcomeWord(DownloadOutcome outcome, Failure::Cause cause)
{
    // A device failure while opening or while handling the firmware file is reported as
    // device_error before the switch; any other cause keeps the outcome's own word.
    if (cause == Failure::Cause::Device
        && (outcome == DownloadOutcome::FirmwareFileFailed || outcome == DownloadOutcome::OpeningFailed))
        return QStringLiteral("device_error");
    switch (outcome) {
    case DownloadOutcome::ChoiceIncomplete:
        return QStringLiteral("choice_incomplete");
    case DownloadOutcome::Success:
        return QStringLiteral("success");
    case DownloadOutcome::FileCompleteWithErrors:
        return QStringLiteral("completed_with_errors");
    case DownloadOutcome::NoAnswerAtEnd:
        return QStringLiteral("no_answer_at_end");
    case DownloadOutcome::NoBootloaderResponse:
        return QStringLiteral("no_bootloader_response");
    case DownloadOutcome::EepromRefused:
        return QStringLiteral("eeprom_refused");
    case DownloadOutcome::NoFileChosen:
        return QStringLiteral("no_file_chosen");
    case DownloadOutcome::Stopped:
        return QStringLiteral("stopped");
    case DownloadOutcome::PortAccessFailed:
        return QStringLiteral("port_error");
    case DownloadOutcome::FirmwareFileFailed:
        return QStringLiteral("file_error");
    case DownloadOutcome::OpeningFailed:
        return QStringLiteral("opening_failed");
    case DownloadOutcome::ClosingFailed:
        return QStringLiteral("closing_failed");
    }
    // Reached only by a value outside the listed enumerators.
    return QStringLiteral("unknown");
}
