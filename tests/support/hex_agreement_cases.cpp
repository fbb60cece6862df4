/*
 * Builds the shared table of small Intel HEX cases and the helpers a data-driven test uses with
 * it. hexAgreementCases rebuilds the same table on every call. addHexAgreementRows names one row
 * per entry and stores only its index, which a test looks up again in a fresh table, so the order
 * of entries must stay stable. hexDisagreement runs the program's reader over a case's text() and
 * compares its verdict, together with a target's answers, against what the row expects.
 */
#include "hex_agreement_cases.h"

#include "hex_file_builder.h"

#include "hex/intel_hex_reader.h"

#include <QTest>

namespace {

using IntelHex::Fault;

// Everything lands well inside the application's flash of the emulated chip
// (32 KiB, its bootloader from 0x7000) and leaves the reset vector at 0
// blank, so that a file taken whole starts no application there.
QByteArray data(quint16 address, int bytes)
{
    // Byte i holds i, so each record's data differ by position. data(0x0200, 255) runs from 00 to
    // FE and covers 0x0200 to 0x02FE.
    QByteArray values(bytes, 0);
    for (int i = 0; i < bytes; ++i)
        values[i] = char(i);
    return HexFileBuilder::record(0x00, address, values);
}

// Makes a record of the given type at address 0 whose data are that many zero bytes. Only the
// length matters, for the wrong-length and unknown-type rows.
QByteArray record(quint8 type, int bytes)
{
    return HexFileBuilder::record(type, 0, QByteArray(bytes, 0));
}

// The record with another count byte and a checksum that fits it, so that
// the count is its only fault.
QByteArray withCount(const QByteArray &text, int count)
{
    // Drops the colon and decodes the digits, so byte 0 is the count and the last byte is the old
    // checksum. The new checksum is the two's complement of the byte sum mod 256, which is 0 when
    // the sum is 0. For withCount(data16, 17) the count says 17 while only 16 data bytes follow.
    QByteArray bytes = QByteArray::fromHex(text.mid(1));
    bytes[0] = char(count);
    bytes.chop(1);
    quint8 sum = 0;
    for (char b : bytes)
        sum = quint8(sum + quint8(b));
    bytes.append(char(quint8(0x100 - sum)));
    return ':' + bytes.toHex().toUpper();
}

} // namespace

QByteArray HexAgreementCase::text() const
{
    QByteArray all;
    for (const QByteArray &line : lines)
        all += line + "\r\n";
    return all;
}

// For three lines this gives "~~@". An empty table gives nothing, which hexDisagreement never
// counts as taken.
QByteArray HexAgreementCase::answersWhenTaken() const
{
    if (lines.isEmpty())
        return {};
    return QByteArray(lines.size() - 1, '~') + '@';
}

QList<HexAgreementCase> hexAgreementCases()
{
    const QByteArray data16 = data(0x0100, 16);
    const QByteArray data4 = data(0x0110, 4);
    const QByteArray end = HexFileBuilder::endOfFileRecord();
    const QByteArray zeroAddress(2, 0);
    const QByteArray startAddress("\x00\x00\x01\x00", 4);
    return {
        // Sound files.
        {"data records", {data16, data4, end}, {}},
        {"lower-case hex digits", {data16.toLower(), end}, {}},
        {"a data record of 255 bytes", {data(0x0200, 255), end}, {}},
        {"a data record without data", {data(0x0100, 0), end}, {}},
        {"extended segment address", {HexFileBuilder::record(0x02, 0, zeroAddress), data16, end}, {}},
        {"extended linear address", {HexFileBuilder::record(0x04, 0, zeroAddress), data16, end}, {}},
        {"start segment address", {HexFileBuilder::record(0x03, 0, startAddress), end}, {}},
        {"start linear address", {HexFileBuilder::record(0x05, 0, startAddress), end}, {}},
        {"only the end record", {end}, {}},
        {"end record with an address", {data16, HexFileBuilder::record(0x01, 0x0001, {})}, {}},
        // Each bad in one way.
        {"checksum off by one", {HexFileBuilder::withBadChecksum(data16), end}, Fault::Checksum},
        {"a data byte changed, the checksum not", {HexFileBuilder::withChangedData(data16), end}, Fault::Checksum},
        {"a letter that is no hex digit", {HexFileBuilder::withBadDigit(data16), end}, Fault::NotHexDigit},
        {"one digit missing", {data16.left(20) + data16.mid(21), end}, Fault::OddDigitCount},
        {"no colon", {data16.mid(1), end}, Fault::NoColon},
        {"a colon inside a record", {data16.left(5) + data16, end}, Fault::NotHexDigit},
        {"a byte above 127 inside a record", {data16.left(12) + "\xB1" + data16.mid(13), end}, Fault::NotHexDigit},
        {"a line end inside a record", {data16.left(21), data16.mid(21), end}, Fault::CountMismatch},
        {"too short for a record", {":0000FF", end}, Fault::TooShort},
        {"cut short", {data16.left(25), end}, Fault::CountMismatch},
        {"count byte one too many", {withCount(data16, 17), end}, Fault::CountMismatch},
        {"record type 06", {record(0x06, 0), end}, Fault::UnknownType},
        {"end record with a data byte", {data16, record(0x01, 1), end}, Fault::WrongLengthForType},
        {"extended segment address of three bytes", {record(0x02, 3), data16, end}, Fault::WrongLengthForType},
        {"start segment address of two bytes", {record(0x03, 2), end}, Fault::WrongLengthForType},
        {"extended linear address of one byte", {record(0x04, 1), data16, end}, Fault::WrongLengthForType},
        {"start linear address of five bytes", {record(0x05, 5), end}, Fault::WrongLengthForType},
        {"a record after the end record", {data16, end, data4}, Fault::RecordAfterEnd},
        {"no end record", {data16, data4}, Fault::NoEndRecord},
        {"no records", {}, Fault::NoRecords},
        // Sound on the wire, refused by the file check.
        {"a blank after a record", {data16 + ' ', end}, Fault::NotHexDigit, true},
        {"a blank before a record", {' ' + data16, end}, Fault::NoColon, true},
        {"digits beyond the count", {data16 + "00", end}, Fault::CountMismatch, true},
    };
}

void addHexAgreementRows()
{
    QTest::addColumn<int>("index");
    const QList<HexAgreementCase> cases = hexAgreementCases();
    for (int i = 0; i < cases.size(); ++i)
        QTest::newRow(cases[i].name) << i;
}

QString hexDisagreement(const HexAgreementCase &c, const QString &target, const QByteArray &answers)
{
    const IntelHex::TextReading reading = IntelHex::readText(c.text());
    const QString readerSaid = reading.problem ? QStringLiteral("the reader: ") + reading.problem->text()
                                               : QStringLiteral("the reader finds nothing wrong");
    // The reader is right only on a match both ways: a fault it finds must be the row's own fault,
    // and finding nothing must mean the row has none.
    const bool readerRight = reading.problem ? c.fault && reading.problem->fault == *c.fault : !c.fault;
    // Taken means the target answered exactly as for the whole file; a partial answer or silence
    // counts as not taken.
    const bool taken = !answers.isEmpty() && answers == c.answersWhenTaken();
    // For example, "a blank after a record" has a fault but is sound on the wire, so the reader
    // must report NotHexDigit while the target still answers "~@". For "checksum off by one", both
    // must refuse the file.
    if (readerRight && taken == (!c.fault || c.soundOnTheWire))
        return {};
    return QStringLiteral("%1; %2 answered \"%3\"").arg(readerSaid, target, QString::fromLatin1(answers));
}
