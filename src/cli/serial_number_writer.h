#pragma once

#include "cli/output_clash.h"
#include "cli/run_record.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

struct CliOptions;
class RecordStore;

// Gives the board its own serial number (--serial-at): the next of the
// store's series, taken before anything is sent and kept in context, written
// in --serial-format into the copy of the file of its memory that the run
// will send (IntelHex::patchBytes). What went wrong, or empty. A number once
// taken is never given again, whatever becomes of the board.
QString writeSerialNumber(const CliOptions &options, RecordStore &store,
                          QList<QPair<FileToSend, QByteArray>> &filesRead, RunRecord::Context &context);
