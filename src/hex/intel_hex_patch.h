#pragma once

#include "hex/intel_hex_record.h"

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace IntelHex {

// Writes bytes at address into the records of an Intel HEX text, as a
// board's own serial number goes into its image: each data record that holds
// some of those addresses is rewritten, with its checksum; the bytes no
// record holds get records of their own (16 bytes at the most, none across
// 64 KiB), each run behind an extended linear address record, added just
// before the end record. Every other line stays as it was; the lines end as
// the text's first line does.
//
// The bytes must all lie below 4 GiB (serialNumberPlaceProblem checks a
// number's place): beyond it there is no address for them.
//
// Nothing, and what is wrong with which line, for a text that is not a sound
// Intel HEX file.
std::optional<QByteArray> patchBytes(QByteArrayView text, quint32 address, QByteArrayView bytes,
                                     Problem *problem = nullptr);

} // namespace IntelHex
