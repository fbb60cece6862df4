#pragma once

#include "station/flash_job.h"
#include "station/run_record.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

class RecordStore;

// Whether the board's serial number (--serial-at) can go where it was asked:
// its bytes in --serial-format all lie below 4 GiB, a file of that memory is
// sent, and its records can take a number at that address. What is wrong,
// or empty. Nothing is taken from the store.
QString checkSerialNumberPlace(const SerialNumberPlan &plan, const QList<FileRead> &filesRead);

// Gives the board its own serial number (--serial-at): the next of the
// store's series, taken before anything of the files is sent and kept in
// context, written in --serial-format into the copy of the file of its memory
// that the run will send (IntelHex::patchBytes). What went wrong, or empty,
// and *storeFailed set when it was the store that failed: a place that
// cannot take the number is refused before one is taken. A number once
// taken is never given again, whatever becomes of the board.
QString writeSerialNumber(const SerialNumberPlan &plan, RecordStore &store, QList<FileRead> &filesRead,
                          RunRecord::Context &context, bool *storeFailed = nullptr);
