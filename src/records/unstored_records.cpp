/*
 * Keeps board records that could not reach their store as JSON lines in a per-store file, and
 * later replays them. boardRecordLine and boardRecordFromLine turn one record into a compact line
 * and back. keep() appends a line under a QLockFile. storeAll() moves the kept lines into a
 * .storing file under that same lock, then hands each parsed line to the caller's store function
 * and writes back whatever remains when the store fails. A second lock on the .storing file lets
 * only one process replay at a time.
 */
#include "records/unstored_records.h"

#include "platform/failure.h"
#include "platform/file_replace.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>

namespace {

// Which store a file of unstored records belongs to: the SQLite file's
// absolute path, or the PostgreSQL URI as shown (no password in it).
QString storeKey(const StoreLocation &location)
{
    if (location.kind == StoreLocation::Kind::Sqlite)
        return QStringLiteral("sqlite:") + QFileInfo(location.path).absoluteFilePath();
    return location.shownName;
}

QString dataFolder()
{
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    // Same fallback as defaultStoreLocation: an unset or relative XDG_DATA_HOME means
    // ~/.local/share.
    if (data.isEmpty() || !QDir::isAbsolutePath(data))
        data = QDir::homePath() + QStringLiteral("/.local/share");
    return data + QStringLiteral("/tarnwick/unstored");
}

// Held while the file is appended to or taken away. A process killed while
// it holds it leaves a stale lock, which the next one takes over.
constexpr int LockWaitMs = 3000;

QJsonObject fileObject(const FileRecord &file)
{
    return {{QStringLiteral("memory"), file.memory}, {QStringLiteral("path"), file.path},
            {QStringLiteral("sha256"), file.sha256}, {QStringLiteral("lines"), file.lines},
            {QStringLiteral("lines_sent"), file.linesSent}, {QStringLiteral("resends"), file.resends}};
}

} // namespace

QByteArray boardRecordLine(const BoardRecord &record)
{
    QJsonArray files;
    for (const FileRecord &file : record.files)
        files.append(fileObject(file));
    QJsonObject object{{QStringLiteral("time_stamp"), record.time.toUTC().toString(Qt::ISODateWithMs)},
                       {QStringLiteral("station"), record.station},
                       {QStringLiteral("operator"), record.operatorName},
                       {QStringLiteral("version"), record.programVersion},
                       {QStringLiteral("port"), record.port},
                       {QStringLiteral("device"), record.device},
                       {QStringLiteral("adapter_serial"), record.adapterSerial},
                       {QStringLiteral("bootloader_text"), record.bootloaderText},
                       {QStringLiteral("bootloader_version"), record.bootloaderVersion},
                       {QStringLiteral("files"), files},
                       {QStringLiteral("outcome"), record.outcome},
                       {QStringLiteral("reason"), record.reason},
                       {QStringLiteral("exit_status"), record.exitStatus},
                       {QStringLiteral("seconds"), record.seconds}};
    // serial_number is written only when set, and it is read back only when the key is present.
    if (record.serialNumber)
        object.insert(QStringLiteral("serial_number"), *record.serialNumber);
    // Compact JSON has no newlines, so each record stays on one line of the file.
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<BoardRecord> boardRecordFromLine(const QByteArray &line)
{
    const QJsonObject object = QJsonDocument::fromJson(line).object();
    // Text that is not a JSON object parses to an empty object and is rejected, as is an object
    // without a string outcome.
    if (object.isEmpty() || !object.value(QStringLiteral("outcome")).isString())
        return std::nullopt;
    BoardRecord record;
    record.time = QDateTime::fromString(object.value(QStringLiteral("time_stamp")).toString(), Qt::ISODateWithMs);
    // A missing or unreadable time stamp rejects the whole line.
    if (!record.time.isValid())
        return std::nullopt;
    record.station = object.value(QStringLiteral("station")).toString();
    record.operatorName = object.value(QStringLiteral("operator")).toString();
    record.programVersion = object.value(QStringLiteral("version")).toString();
    record.port = object.value(QStringLiteral("port")).toString();
    record.device = object.value(QStringLiteral("device")).toString();
    record.adapterSerial = object.value(QStringLiteral("adapter_serial")).toString();
    record.bootloaderText = object.value(QStringLiteral("bootloader_text")).toString();
    record.bootloaderVersion = object.value(QStringLiteral("bootloader_version")).toString();
    // A missing files key gives an empty array, so the record then has no files.
    for (const QJsonValue &value : object.value(QStringLiteral("files")).toArray()) {
        const QJsonObject file = value.toObject();
        record.files.append({file.value(QStringLiteral("memory")).toString(), file.value(QStringLiteral("path")).toString(),
                             file.value(QStringLiteral("sha256")).toString(), file.value(QStringLiteral("lines")).toInt(),
                             file.value(QStringLiteral("lines_sent")).toInt(),
                             file.value(QStringLiteral("resends")).toInt()});
    }
    record.outcome = object.value(QStringLiteral("outcome")).toString();
    record.reason = object.value(QStringLiteral("reason")).toString();
    record.exitStatus = object.value(QStringLiteral("exit_status")).toInt();
    if (object.contains(QStringLiteral("serial_number")))
        record.serialNumber = object.value(QStringLiteral("serial_number")).toInteger();
    record.seconds = object.value(QStringLiteral("seconds")).toDouble();
    return record;
}

// The file name is the first 16 hex digits of the SHA-256 of the store key, as in
// <data>/tarnwick/unstored/<16 hex digits>.jsonl, one file per store.
UnstoredRecords::UnstoredRecords(const StoreLocation &location)
    : m_path(dataFolder() + u'/'
             + QString::fromLatin1(
                   QCryptographicHash::hash(storeKey(location).toUtf8(), QCryptographicHash::Sha256).toHex().left(16))
             + QStringLiteral(".jsonl"))
{
}

bool UnstoredRecords::keep(const BoardRecord &record, QString *error) const
{
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(QFileInfo(m_path).absolutePath())) {
        *error = QStringLiteral("cannot create the folder %1").arg(QFileInfo(m_path).absolutePath());
        return false;
    }
    // The lock file sits beside the data file and is released when lock leaves scope, after the
    // write.
    QLockFile lock(m_path + QStringLiteral(".lock"));
    if (!lock.tryLock(LockWaitMs)) {
        *error = QStringLiteral("cannot lock %1").arg(m_path);
        return false;
    }
    QFile file(m_path);
    const QByteArray line = boardRecordLine(record) + '\n';
    // A line whole or not at all: what a full disk cut off is taken back.
    const qint64 sizeBefore = QFileInfo(m_path).size();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append) || file.write(line) != line.size() || !file.flush()) {
        *error = QStringLiteral("cannot write %1: %2").arg(m_path, file.errorString());
        // Only an opened file can be cut back; a failed open wrote nothing.
        if (file.isOpen())
            file.resize(sizeBefore);
        return false;
    }
    return true;
}

void UnstoredRecords::storeAll(const std::function<void(const BoardRecord &)> &store) const
{
    const QString aside = m_path + QStringLiteral(".storing");
    // Nothing kept and nothing left aside: the function returns without touching any lock.
    if (!QFileInfo::exists(m_path) && !QFileInfo::exists(aside))
        return;
    QLockFile storing(aside + QStringLiteral(".lock"));
    // No wait here: if another process is storing, this one returns and leaves the records to it.
    if (!storing.tryLock(0))
        return;
    {
        // What was kept since joins what a process killed while storing
        // left aside.
        QLockFile lock(m_path + QStringLiteral(".lock"));
        // If the append lock is not taken in time, both files stay as they are.
        if (!lock.tryLock(LockWaitMs))
            return;
        QFile kept(m_path);
        // With no kept file, only what a killed process left aside is stored.
        if (kept.open(QIODevice::ReadOnly)) {
            const QByteArray lines = kept.readAll();
            QFile to(aside);
            // If the copy fails, the kept file is not removed, so its lines remain for a later
            // call.
            if (!to.open(QIODevice::WriteOnly | QIODevice::Append) || to.write(lines) != lines.size() || !to.flush())
                return;
            // The kept file is removed only after its lines are flushed into the aside file. The
            // append lock is released at the end of this block, so keep() can go on while the
            // records below are stored.
            kept.close();
            kept.remove();
        }
    }
    QFile file(aside);
    if (!file.open(QIODevice::ReadOnly))
        return;
    // The final newline leaves an empty last piece, which boardRecordFromLine rejects and the loop
    // skips.
    const QByteArrayList lines = file.readAll().split('\n');
    file.close();
    qsizetype done = 0;
    // done stops at the record whose store threw; lines that cannot be read are skipped and count
    // as done.
    for (; done < lines.size(); ++done) {
        const std::optional<BoardRecord> record = boardRecordFromLine(lines.at(done));
        if (!record)
            continue;
        try {
            store(*record);
        } catch (const Failure &) {
            break;
        }
    }
    if (done == lines.size()) {
        file.remove();
        return;
    }
    try {
        replaceFileContent(aside, lines.mid(done).join('\n'));
    } catch (const Failure &) {
        // All of them stay aside, and are stored again next time; the
        // store does not take a board's record twice.
    }
}
