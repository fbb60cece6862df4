#include "records/record_store.h"

#include "platform/failure.h"
#include "platform/one_line.h"
#include "records/statement_watch.h"
#include "records/unstored_records.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

#include <libpq-fe.h>

namespace {

// The one series of numbers a store gives out; stations that share a store
// share it.
const QString Series = QStringLiteral("default");

// Any two stations creating the tables at once take this lock first
// (PostgreSQL's advisory locks take any number).
constexpr qint64 SchemaLock = 0x7461726e;

// A board's process never waits long on its store: the record of a board
// already flashed must still reach the log and the terminal. SQLite waits
// this long for another process's transaction (a file is written by one at
// a time); a PostgreSQL server gets it for each statement and each lock (its
// own statement and lock timeouts), and the connection is dropped by the
// client when a server that does not answer at all (stopped, its machine
// hung) lets a statement run a second past it.
constexpr int StatementTimeoutMs = RecordStore::StatementTimeoutSeconds * 1000;
constexpr std::chrono::milliseconds UnansweredAfter{StatementTimeoutMs + 1000};

QString utcText(const QDateTime &time)
{
    return time.toUTC().toString(Qt::ISODateWithMs);
}

// The driver's own connection, which Qt hands out as its handle; the name
// is the one its driver declares (PGconn is a typedef of struct pg_conn).
PGconn *connectionOf(const QSqlDatabase &db)
{
    if (!db.isValid() || !db.driver())
        return nullptr;
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid()
        || (qstrcmp(handle.typeName(), "PGconn*") != 0 && qstrcmp(handle.typeName(), "pg_conn*") != 0))
        return nullptr;
    return *static_cast<PGconn *const *>(handle.constData());
}

QVariant optionalNumber(const std::optional<qint64> &number)
{
    return number ? QVariant(*number) : QVariant(QMetaType(QMetaType::LongLong));
}

} // namespace

// A transaction that is rolled back unless committed. An SQLite one takes
// the write lock at once, so that two writers wait for each other instead
// of failing when the later one finds the file changed under it.
class RecordStore::Transaction
{
public:
    explicit Transaction(const RecordStore &store)
        : m_store(store)
    {
        m_store.run(m_store.m_location.kind == StoreLocation::Kind::Sqlite ? QStringLiteral("BEGIN IMMEDIATE")
                                                                          : QStringLiteral("BEGIN"));
    }
    ~Transaction()
    {
        if (m_done)
            return;
        WatchedStatement watched(m_store.m_watch.get(), m_store.socket(), UnansweredAfter);
        QSqlQuery(QStringLiteral("ROLLBACK"), m_store.database());
    }
    void commit()
    {
        m_store.run(QStringLiteral("COMMIT"));
        m_done = true;
    }

private:
    const RecordStore &m_store;
    bool m_done = false;
};

RecordStore::RecordStore(const StoreLocation &location)
    : m_location(location)
    , m_connection(QStringLiteral("tarnwick-records-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
}

RecordStore::~RecordStore()
{
    {
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        if (db.isValid())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

QSqlDatabase RecordStore::database() const
{
    return QSqlDatabase::database(m_connection, false);
}

int RecordStore::socket() const
{
    PGconn *connection = m_location.kind == StoreLocation::Kind::Postgresql ? connectionOf(database()) : nullptr;
    return connection ? PQsocket(connection) : -1;
}

bool RecordStore::connectionBroken() const
{
    if (m_location.kind != StoreLocation::Kind::Postgresql)
        return false;
    if (!database().isOpen())
        return true;
    PGconn *connection = connectionOf(database());
    return connection && PQstatus(connection) == CONNECTION_BAD;
}

QString RecordStore::unansweredText()
{
    return QStringLiteral("no answer within %1 s; the connection was dropped")
        .arg(UnansweredAfter.count() / 1000);
}

void RecordStore::fail(const QString &what, const QString &error) const
{
    // libpq's words come as lines, the later ones indented by a tab, and Qt
    // adds its own line: a message of ours is one line.
    throw Failure(QStringLiteral("record store %1: %2: %3").arg(m_location.shownName, what, oneLine(error)));
}

QSqlQuery RecordStore::run(const QString &sql, const QVariantList &values) const
{
    QSqlQuery query(database());
    WatchedStatement watched(m_watch.get(), socket(), UnansweredAfter);
    const auto failed = [&](const QString &what) {
        fail(what.arg(sql), watched.fired() ? unansweredText() : query.lastError().text());
    };
    // A server prepares a statement with values as one of its own, which
    // it does not do for SET, BEGIN or COMMIT: those run as they are.
    if (values.isEmpty()) {
        if (!query.exec(sql))
            failed(QStringLiteral("cannot run \"%1\""));
        return query;
    }
    if (!query.prepare(sql))
        failed(QStringLiteral("cannot prepare \"%1\""));
    for (const QVariant &value : values) {
        // An empty text is a text: Qt would bind a null QString as NULL.
        if (value.typeId() == QMetaType::QString && value.toString().isNull())
            query.addBindValue(QStringLiteral(""));
        else
            query.addBindValue(value);
    }
    if (!query.exec())
        failed(QStringLiteral("cannot run \"%1\""));
    return query;
}

void RecordStore::open()
{
    connectToStore();
    createTables();
    storeUnstored();
}

void RecordStore::storeUnstored()
{
    UnstoredRecords(m_location).storeAll([this](const BoardRecord &record) {
        if (!hasBoard(record))
            addBoard(record);
    });
}

bool RecordStore::hasBoard(const BoardRecord &record) const
{
    QSqlQuery found = run(QStringLiteral("SELECT 1 FROM boards WHERE time_stamp = ? AND station = ? AND port = ?"),
                          {utcText(record.time), record.station, record.port});
    return found.next();
}

void RecordStore::connectToStore()
{
    const bool sqlite = m_location.kind == StoreLocation::Kind::Sqlite;
    const QString driver = sqlite ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL");
    if (!QSqlDatabase::isDriverAvailable(driver)) {
        fail(QStringLiteral("cannot connect"),
             QStringLiteral("Qt's %1 driver is not installed (Debian: %2)")
                 .arg(driver, sqlite ? QStringLiteral("libqt6sql6-sqlite") : QStringLiteral("libqt6sql6-psql")));
    }
    QSqlDatabase db = QSqlDatabase::contains(m_connection) ? database()
                                                            : QSqlDatabase::addDatabase(driver, m_connection);
    if (sqlite) {
        const QString folder = QFileInfo(m_location.path).absolutePath();
        if (!QDir().mkpath(folder))
            fail(QStringLiteral("cannot create the folder %1").arg(folder), QStringLiteral("no right to, or no space"));
        db.setDatabaseName(m_location.path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(StatementTimeoutMs));
    } else {
        QStringList options;
        for (const auto &[keyword, value] : m_location.parameters) {
            if (keyword == QLatin1String("host"))
                db.setHostName(value);
            else if (keyword == QLatin1String("port"))
                db.setPort(value.toInt());
            else if (keyword == QLatin1String("dbname"))
                db.setDatabaseName(value);
            else if (keyword == QLatin1String("user"))
                db.setUserName(value);
            else if (keyword == QLatin1String("password"))
                db.setPassword(value);
            else
                options << keyword + u'=' + value;
        }
        if (m_location.parameter(QStringLiteral("connect_timeout")).isEmpty())
            options << QStringLiteral("connect_timeout=%1").arg(ConnectTimeoutSeconds);
        db.setConnectOptions(options.join(u';'));
        if (!m_watch)
            m_watch = std::make_unique<StatementWatch>();
    }
    if (!db.open())
        fail(QStringLiteral("cannot connect"), db.lastError().text());
    if (sqlite) {
        // Every record on the disk before the next board starts; readers
        // (the history) do not stop a station's writes.
        run(QStringLiteral("PRAGMA journal_mode=WAL"));
        run(QStringLiteral("PRAGMA synchronous=FULL"));
        run(QStringLiteral("PRAGMA foreign_keys=ON"));
    } else {
        run(QStringLiteral("SET statement_timeout = %1").arg(StatementTimeoutMs));
        run(QStringLiteral("SET lock_timeout = %1").arg(StatementTimeoutMs));
    }
}

void RecordStore::reconnectIfBroken()
{
    if (!connectionBroken())
        return;
    database().close();
    connectToStore();
}

void RecordStore::createTables()
{
    const bool sqlite = m_location.kind == StoreLocation::Kind::Sqlite;
    Transaction transaction(*this);
    if (!sqlite)
        run(QStringLiteral("SELECT pg_advisory_xact_lock(%1)").arg(SchemaLock));
    bool schemaExists = false;
    {
        WatchedStatement watched(m_watch.get(), socket(), UnansweredAfter);
        schemaExists = database().tables().contains(QStringLiteral("tarnwick_schema"));
        if (watched.fired())
            fail(QStringLiteral("cannot list its tables"), unansweredText());
    }
    if (schemaExists) {
        QSqlQuery version = run(QStringLiteral("SELECT version FROM tarnwick_schema"));
        if (!version.next())
            fail(QStringLiteral("cannot read the version of its tables"), QStringLiteral("the table is empty"));
        const int found = version.value(0).toInt();
        if (found > SchemaVersion) {
            fail(QStringLiteral("cannot use its tables"),
                 QStringLiteral("they are of version %1, written by a newer Tarnwick; this one knows version %2")
                     .arg(found)
                     .arg(SchemaVersion));
        }
        transaction.commit();
        return;
    }
    const QString id = sqlite ? QStringLiteral("INTEGER PRIMARY KEY") : QStringLiteral("BIGSERIAL PRIMARY KEY");
    const QStringList tables{
        QStringLiteral("CREATE TABLE tarnwick_schema (version INTEGER NOT NULL)"),
        QStringLiteral("CREATE TABLE serial_series (name TEXT PRIMARY KEY, next_number BIGINT NOT NULL)"),
        QStringLiteral("CREATE TABLE boards (id %1, time_stamp TEXT NOT NULL, station TEXT NOT NULL, "
                       "operator TEXT NOT NULL, program_version TEXT NOT NULL, port TEXT NOT NULL, "
                       "device TEXT NOT NULL, adapter_serial TEXT NOT NULL, bootloader_text TEXT NOT NULL, "
                       "bootloader_version TEXT NOT NULL, outcome TEXT NOT NULL, reason TEXT NOT NULL, exit_status INTEGER NOT NULL, "
                       "serial_number BIGINT, seconds DOUBLE PRECISION NOT NULL)")
            .arg(id),
        QStringLiteral("CREATE INDEX boards_by_time ON boards (time_stamp)"),
        QStringLiteral("CREATE TABLE board_files (board_id BIGINT NOT NULL REFERENCES boards (id), "
                       "position INTEGER NOT NULL, memory TEXT NOT NULL, path TEXT NOT NULL, sha256 TEXT NOT NULL, "
                       "lines INTEGER NOT NULL, lines_sent INTEGER NOT NULL, resends INTEGER NOT NULL, "
                       "PRIMARY KEY (board_id, position))"),
        // state: taken (its board's record not yet written), used (in the
        // record of a board that succeeded), spent (any other outcome).
        QStringLiteral("CREATE TABLE serial_numbers (series TEXT NOT NULL, number BIGINT NOT NULL, "
                       "taken_at TEXT NOT NULL, station TEXT NOT NULL, port TEXT NOT NULL, state TEXT NOT NULL, "
                       "outcome TEXT, board_id BIGINT REFERENCES boards (id), PRIMARY KEY (series, number))"),
    };
    for (const QString &table : tables)
        run(table);
    run(QStringLiteral("INSERT INTO tarnwick_schema (version) VALUES (?)"), {SchemaVersion});
    transaction.commit();
}

qint64 RecordStore::takeSerialNumber(const NumberTaker &taker, std::optional<qint64> start)
{
    reconnectIfBroken();
    const bool sqlite = m_location.kind == StoreLocation::Kind::Sqlite;
    Transaction transaction(*this);
    run(QStringLiteral("INSERT INTO serial_series (name, next_number) VALUES (?, ?) ON CONFLICT (name) DO NOTHING"),
        {Series, start.value_or(1)});
    QSqlQuery next = run(QStringLiteral("SELECT next_number FROM serial_series WHERE name = ?")
                             + (sqlite ? QString() : QStringLiteral(" FOR UPDATE")),
                         {Series});
    if (!next.next())
        fail(QStringLiteral("cannot read the next serial number"), QStringLiteral("the series is missing"));
    qint64 number = next.value(0).toLongLong();
    next.finish();
    // A start above the series moves it on; one at or below it changes
    // nothing, for those numbers may have been given.
    if (start && *start > number)
        number = *start;
    run(QStringLiteral("UPDATE serial_series SET next_number = ? WHERE name = ?"), {number + 1, Series});
    // One board at a time takes numbers at a station's port: a number that
    // port still holds as taken belongs to a run that ended without its
    // record (killed, or the machine went down). It is spent, never given
    // again, and says so.
    run(QStringLiteral("UPDATE serial_numbers SET state = 'spent', outcome = 'lost' "
                       "WHERE series = ? AND state = 'taken' AND station = ? AND port = ?"),
        {Series, taker.station, taker.port});
    run(QStringLiteral("INSERT INTO serial_numbers (series, number, taken_at, station, port, state) "
                       "VALUES (?, ?, ?, ?, ?, 'taken')"),
        {Series, number, utcText(QDateTime::currentDateTimeUtc()), taker.station, taker.port});
    transaction.commit();
    return number;
}

qint64 RecordStore::addBoard(const BoardRecord &record)
{
    reconnectIfBroken();
    Transaction transaction(*this);
    QSqlQuery inserted = run(
        QStringLiteral("INSERT INTO boards (time_stamp, station, operator, program_version, port, device, "
                       "adapter_serial, bootloader_text, bootloader_version, outcome, reason, exit_status, serial_number, "
                       "seconds) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING id"),
        {utcText(record.time), record.station, record.operatorName, record.programVersion, record.port, record.device,
         record.adapterSerial, record.bootloaderText, record.bootloaderVersion, record.outcome, record.reason,
         record.exitStatus,
         optionalNumber(record.serialNumber), record.seconds});
    if (!inserted.next())
        fail(QStringLiteral("cannot write a board's record"), QStringLiteral("no id came back"));
    const qint64 id = inserted.value(0).toLongLong();
    // SQLite commits nothing while a statement is still open.
    inserted.finish();
    for (int i = 0; i < record.files.size(); ++i) {
        const FileRecord &file = record.files.at(i);
        run(QStringLiteral("INSERT INTO board_files (board_id, position, memory, path, sha256, lines, lines_sent, "
                           "resends) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
            {id, i, file.memory, file.path, file.sha256, file.lines, file.linesSent, file.resends});
    }
    if (record.serialNumber) {
        run(QStringLiteral("UPDATE serial_numbers SET state = ?, outcome = ?, board_id = ? "
                           "WHERE series = ? AND number = ?"),
            {record.outcome == QLatin1String("success") ? QStringLiteral("used") : QStringLiteral("spent"),
             record.outcome, id, Series, *record.serialNumber});
    }
    transaction.commit();
    return id;
}

NumberAccount RecordStore::numbers()
{
    NumberAccount account;
    QSqlQuery next = run(QStringLiteral("SELECT next_number FROM serial_series WHERE name = ?"), {Series});
    account.next = next.next() ? next.value(0).toLongLong() : 0;
    QSqlQuery numbers = run(QStringLiteral("SELECT number, state FROM serial_numbers WHERE series = ? ORDER BY number"),
                            {Series});
    while (numbers.next()) {
        const QString state = numbers.value(1).toString();
        QList<qint64> &list = state == QLatin1String("used") ? account.used
            : state == QLatin1String("spent")                ? account.spent
                                                             : account.taken;
        list.append(numbers.value(0).toLongLong());
    }
    return account;
}

QList<BoardRecord> RecordStore::boards(const HistoryFilter &filter)
{
    QStringList conditions;
    QVariantList values;
    if (filter.since) {
        // The time stamps are all UTC in one form: as text they sort as
        // times do.
        conditions << QStringLiteral("time_stamp >= ?");
        values << utcText(*filter.since);
    }
    if (!filter.firmwarePrefix.isEmpty()) {
        conditions << QStringLiteral("EXISTS (SELECT 1 FROM board_files WHERE board_files.board_id = boards.id "
                                     "AND board_files.sha256 LIKE ?)");
        values << filter.firmwarePrefix.toLower() + u'%';
    }
    if (filter.serialNumber) {
        conditions << QStringLiteral("serial_number = ?");
        values << *filter.serialNumber;
    }
    const QString where = conditions.isEmpty() ? QString() : QStringLiteral(" WHERE ") + conditions.join(" AND ");
    QList<BoardRecord> records;
    QList<qint64> ids;
    QSqlQuery rows = run(QStringLiteral("SELECT id, time_stamp, station, operator, program_version, port, device, "
                                        "adapter_serial, bootloader_text, bootloader_version, outcome, reason, "
                                        "exit_status, serial_number, seconds FROM boards")
                             + where + QStringLiteral(" ORDER BY id"),
                         values);
    while (rows.next()) {
        BoardRecord record;
        ids.append(rows.value(0).toLongLong());
        record.time = QDateTime::fromString(rows.value(1).toString(), Qt::ISODateWithMs);
        record.station = rows.value(2).toString();
        record.operatorName = rows.value(3).toString();
        record.programVersion = rows.value(4).toString();
        record.port = rows.value(5).toString();
        record.device = rows.value(6).toString();
        record.adapterSerial = rows.value(7).toString();
        record.bootloaderText = rows.value(8).toString();
        record.bootloaderVersion = rows.value(9).toString();
        record.outcome = rows.value(10).toString();
        record.reason = rows.value(11).toString();
        record.exitStatus = rows.value(12).toInt();
        if (!rows.value(13).isNull())
            record.serialNumber = rows.value(13).toLongLong();
        record.seconds = rows.value(14).toDouble();
        records.append(record);
    }
    if (records.isEmpty())
        return records;
    QSqlQuery files = run(QStringLiteral("SELECT board_id, memory, path, sha256, lines, lines_sent, resends "
                                         "FROM board_files WHERE board_id >= ? AND board_id <= ? "
                                         "ORDER BY board_id, position"),
                          {ids.constFirst(), ids.constLast()});
    while (files.next()) {
        const qsizetype at = ids.indexOf(files.value(0).toLongLong());
        if (at < 0)
            continue;
        records[at].files.append({files.value(1).toString(), files.value(2).toString(), files.value(3).toString(),
                                  files.value(4).toInt(), files.value(5).toInt(), files.value(6).toInt()});
    }
    return records;
}
