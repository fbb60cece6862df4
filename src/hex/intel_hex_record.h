#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>
#include <optional>

// Intel HEX, the text form of firmware a download sends line by line: one
// record a line, ":LLAAAATT<data>CC" in hex digits, where LL is the number of
// data bytes, AAAA a 16-bit address or offset, TT the record type and CC the
// two's complement of the sum of all bytes before it.
namespace IntelHex {

// In the order of their numbers on the wire, 00 to 05.
enum class RecordType : quint8 {
    Data, EndOfFile, ExtendedSegmentAddress, StartSegmentAddress, ExtendedLinearAddress, StartLinearAddress
};

inline constexpr quint8 HighestRecordType = 0x05;
inline constexpr int MaxDataLength = 255;

struct Record
{
    RecordType type = RecordType::Data;
    quint16 address = 0;
    QByteArray data;
};

// The data every type but data records carries has a fixed size: none for
// the end of file, two bytes for an extended address, four for a start
// address. Nothing for data records and for types beyond 05.
std::optional<int> fixedDataLength(RecordType type);
// "end of file", "extended linear address", ...; empty for data and types
// beyond 05.
QString recordTypeName(RecordType type);

// The characters of a record with this many data bytes, colon included.
int recordTextLength(int dataLength);

// A record's text: colon, upper-case hex digits, the checksum, no line end.
// It writes what it is given, types beyond 05 and data of the wrong size for
// its type included, so tests can make bad records too; data holds at most
// MaxDataLength bytes.
QByteArray recordText(const Record &record);

// What is wrong with a file, one kind a rule.
enum class Fault {
    NoColon,
    NotHexDigit,
    OddDigitCount,
    TooShort,
    CountMismatch,
    Checksum,
    UnknownType,
    WrongLengthForType,
    RecordAfterEnd,
    NoRecords,
    NoEndRecord,
};

struct Problem
{
    Fault fault = Fault::NoColon;
    int line = 0;  // 1 for the first line; 0 when the file as a whole is at fault
    QString what;  // what is wrong, without the line

    // "line 4: checksum A7, should be A6", or what alone for the whole file.
    QString text() const;
};

// Reads one line as a record. A line that is not a sound record gives
// nothing and, when problem is given, what is wrong (its line left 0).
std::optional<Record> readRecord(QByteArrayView line, Problem *problem = nullptr);

} // namespace IntelHex
