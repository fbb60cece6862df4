#pragma once

#include "hex/intel_hex_record.h"
#include "hex/firmware_image.h"

#include <QByteArray>
#include <QList>

namespace IntelHex {

// The records that describe an image, as a download sends them: each run's
// data in records of up to maxDataBytes (1 to MaxDataLength) from its first
// address on, none across a 64 KiB boundary; an extended linear address
// record before the first data at or above 64 KiB and wherever the upper 16
// bits of the address change; a start linear address record when the image
// has a start address; the end record last.
QList<Record> imageRecords(const FirmwareImage &image, int maxDataBytes);

// Their text, each record on a line of its own ended by CR LF.
QByteArray imageText(const FirmwareImage &image, int maxDataBytes);

} // namespace IntelHex
