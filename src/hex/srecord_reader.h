#pragma once

#include "hex/firmware_image.h"

#include <QByteArrayView>
#include <QString>

#include <optional>

// Motorola S-records, the text form of firmware many vendors and compilers
// write: one record a line, "S" and a type digit, then hex digits: a count
// of the bytes that follow, an address of 2 (S1, S5, S9), 3 (S2, S6, S8) or
// 4 (S3, S7) bytes, the data, and a checksum, the ones' complement of the
// sum of the count, address and data bytes.
namespace SRecord {

struct Problem
{
    int line = 0;  // 1 for the first line; 0 when the file as a whole is at fault
    QString what;

    // "line 4: checksum 5A, should be 5B", or what alone.
    QString text() const;
};

// The image a file of S-records describes: the data of its S1, S2 and S3
// records, and the start address of its S7, S8 or S9 record. The header (S0)
// is passed over; a count record (S5, S6) must match the data records before
// it; the start record must end the file, and nothing but empty lines may
// follow it. Data records may overlap where they agree. Nothing, and what is
// wrong when problem is given, for a file with a bad line, no data, no start
// record (the file is cut short) or two lines that put different bytes at
// one address (the problem names both).
std::optional<FirmwareImage> readImage(QByteArrayView text, Problem *problem = nullptr);

} // namespace SRecord
