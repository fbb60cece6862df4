#pragma once

#include "records/board_record.h"
#include "records/store_location.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariantList>
#include <QString>

#include <memory>
#include <optional>

class StatementWatch;

// Who takes a serial number: kept with the number, so that one taken by a
// board that never got its record (the station was killed) still says
// where it went.
struct NumberTaker
{
    QString station;
    QString port;
};

// What became of the numbers of a series: every number from its start up to
// the next one is in exactly one of these.
struct NumberAccount
{
    QList<qint64> used;   // in the record of a board that took it and succeeded
    QList<qint64> spent;  // taken by a board that failed, vanished or was interrupted
    QList<qint64> taken;  // taken, its board's record not (yet) written
    qint64 next = 0;
};

// The history of every board flashed, and the series of serial numbers,
// in an SQLite file or a PostgreSQL database that many stations share. The
// program creates the tables and says which version of them it wrote; a
// store written by a newer version is refused rather than misread.
//
// A serial number is taken in a transaction of its own before its board is
// flashed and is never given out again: several processes and several
// stations at once, or a crash at any moment, can leave a number unused
// (spent) but never give it twice.
//
// Every failing operation throws Failure whose reason names the store, and
// none waits long: a connection is given ConnectTimeoutSeconds, each
// statement StatementTimeoutSeconds (a PostgreSQL server that does not
// answer at all has its connection dropped a second later), so that a board
// already flashed still gets its record to the log. A PostgreSQL connection
// found broken is made again before the next number or record.
class RecordStore
{
public:
    static constexpr int SchemaVersion = 1;
    static constexpr int ConnectTimeoutSeconds = 5;
    static constexpr int StatementTimeoutSeconds = 5;

    explicit RecordStore(const StoreLocation &location);
    ~RecordStore();
    RecordStore(const RecordStore &) = delete;
    RecordStore &operator=(const RecordStore &) = delete;

    // Connects (an SQLite file and its folder are created), creates or
    // checks the tables, and stores the records this computer kept while
    // the store could not take them (unstored_records.h).
    void open();

    // The next number of the series, taken for the board at taker. A series
    // that does not exist yet starts at start (1 without it); for one that
    // exists, a start at or below its next number changes nothing (those
    // numbers may have been given), one above it moves the series on. A
    // number still taken by the same station and port, whose run ended
    // without its record, is marked spent (outcome "lost") at the same time.
    qint64 takeSerialNumber(const NumberTaker &taker, std::optional<qint64> start = std::nullopt);

    // Writes a board's record, and marks its number, if it took one, used
    // (outcome "success") or spent. Returns the record's id.
    qint64 addBoard(const BoardRecord &record);

    NumberAccount numbers();
    // The boards' records the filter lets through, oldest first.
    QList<BoardRecord> boards(const HistoryFilter &filter = {});

    const StoreLocation &location() const { return m_location; }

private:
    class Transaction;
    void connectToStore();
    void reconnectIfBroken();
    void storeUnstored();
    // Whether the store holds this board's record already (a record kept
    // as unstored whose commit reached the server all the same).
    bool hasBoard(const BoardRecord &record) const;
    QSqlDatabase database() const;
    // The PostgreSQL connection's socket; -1 for SQLite or none.
    int socket() const;
    bool connectionBroken() const;
    static QString unansweredText();
    QSqlQuery run(const QString &sql, const QVariantList &values = {}) const;
    void createTables();
    [[noreturn]] void fail(const QString &what, const QString &error) const;

    StoreLocation m_location;
    QString m_connection;
    std::unique_ptr<StatementWatch> m_watch;
};
