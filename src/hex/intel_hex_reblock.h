#pragma once

#include "hex/intel_hex_record.h"

#include <QByteArray>
#include <QByteArrayView>
#include <optional>

namespace IntelHex {

// A file's data records re-blocked into records of up to maxDataBytes data
// bytes each, for bootloaders that take longer records than the file holds
// (fewer lines and fewer answers to wait for) or only shorter ones.
//
// A run of data records, each starting where the one before it ended
// (in file order), becomes records of maxDataBytes bytes from the run's first
// address on, the last one shorter; a longer record is split. A run ends
// where its offset reaches 10000 (hex): no record made here runs past offset
// FFFF, where targets differ on whether it wraps within the base or goes on
// above it. For the same reason a record of the file that already runs past
// FFFF, and a data record without data, are kept as they stand. Every other
// line (extended segment or linear address records, start records, the end
// record, empty lines) is kept as it stands, in its place, and ends a run.
//
// The records made here are written in upper-case hex with their checksums.
// Every line ends as the file's first line ends (CR LF, LF or CR; CR LF when
// no line of the file has an end); the last line has an end when the file's
// last line has one.
//
// A line that is not a sound record gives nothing and, when problem is
// given, what is wrong with its line number. maxDataBytes: 1 to
// MaxDataLength.
std::optional<QByteArray> reblockRecords(QByteArrayView text, int maxDataBytes, Problem *problem = nullptr);

} // namespace IntelHex
