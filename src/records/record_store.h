#pragma once

#include "records/board_record.h"
#include "records/store_location.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariantList>
#include <QString>

#include <optional>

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
// Every failing operation throws Failure whose reason names the store.
class RecordStore
{
public:
    static constexpr int SchemaVersion = 1;

    explicit RecordStore(const StoreLocation &location);
    ~RecordStore();
    RecordStore(const RecordStore &) = delete;
    RecordStore &operator=(const RecordStore &) = delete;

    // Connects (an SQLite file and its folder are created), and creates or
    // checks the tables.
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
    QSqlDatabase database() const;
    QSqlQuery run(const QString &sql, const QVariantList &values = {}) const;
    void createTables();
    [[noreturn]] void fail(const QString &what, const QString &error) const;

    StoreLocation m_location;
    QString m_connection;
};
