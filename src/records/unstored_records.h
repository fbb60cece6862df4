#pragma once

#include "records/board_record.h"
#include "records/store_location.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

// The records of boards that were flashed while their store could not take
// their record (stopped, locked, its disk full), kept on this computer until
// the store answers again: one JSON line each, in a file of their own per
// store, in the data folder ($XDG_DATA_HOME/tarnwick/unstored/). The store
// takes them when it is next opened from this computer (RecordStore::open),
// so that a board's number is accounted for with its outcome, never left
// "taken".
//
// Several processes keep and store records at once (the boards of a
// station): a record is appended under the file's lock; one process at a
// time stores them, from the file moved aside under the same lock, so that
// records kept meanwhile wait for the next time, and a process killed while
// it stores them leaves them aside for the next one.
class UnstoredRecords
{
public:
    explicit UnstoredRecords(const StoreLocation &location);

    // Appends the record; false with a reason when it could not be kept.
    bool keep(const BoardRecord &record, QString *error) const;

    // Hands every record kept so far to store, oldest first, unless another
    // process is doing so now. A record that store throws a Failure for
    // stays kept, with those after it: the store has failed again.
    void storeAll(const std::function<void(const BoardRecord &)> &store) const;

    QString path() const { return m_path; }

private:
    QString m_path;
};

// A board's record as one JSON object and back.
QByteArray boardRecordLine(const BoardRecord &record);
std::optional<BoardRecord> boardRecordFromLine(const QByteArray &line);
