/*
 * Reads Motorola S-record text into a FirmwareImage. readLine checks one line's type, hex digits,
 * count and checksum, and splits out its address and data. readImage takes the lines in file order
 * and sends data through a PlacedImage, which remembers the line that put each byte, so a
 * conflicting overlap can name both lines. The count of data records, the end flag and the start
 * address carry across the loop. The start record must come last, and the checks for missing data
 * and a missing end run only after the last line.
 */
#include "hex/srecord_reader.h"

#include "hex/intel_hex_reader.h"
#include "hex/placed_image.h"

#include <cctype>

namespace SRecord {

namespace {

// How many address bytes a record type has; 0 for types that do not exist.
int addressLength(char type)
{
    switch (type) {
    // These are the address widths of the types; '4' and anything else fall to 0 and are refused.
    case '0': case '1': case '5': case '9': return 2;
    case '2': case '6': case '8': return 3;
    case '3': case '7': return 4;
    default: return 0;
    }
}

struct Line
{
    char type = '0';
    quint32 address = 0;
    QByteArray data;
};

std::optional<Line> readLine(QByteArrayView text, QString *what)
{
    if (text.size() < 2 || text.at(0) != 'S') {
        *what = QStringLiteral("not an S-record (it does not start with S and a type digit)");
        return std::nullopt;
    }
    Line line;
    line.type = text.at(1);
    const int addressBytes = addressLength(line.type);
    if (addressBytes == 0) {
        *what = QStringLiteral("record type S%1 does not exist").arg(QLatin1Char(line.type));
        return std::nullopt;
    }
    // Digits are checked before their count, so a stray character is reported as itself, not as an
    // odd count.
    const QByteArrayView digits = text.sliced(2);
    for (char c : digits) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) {
            *what = QStringLiteral("\"%1\" is no hex digit").arg(QLatin1Char(c));
            return std::nullopt;
        }
    }
    if (digits.size() % 2 != 0) {
        *what = QStringLiteral("an odd number of hex digits");
        return std::nullopt;
    }
    const QByteArray bytes = QByteArray::fromHex(digits.toByteArray());
    // The count covers everything after it: S1 count 0x13 means 19 bytes, that is 2 address, 16
    // data and 1 checksum. An empty line body is reported as 0 and 0.
    if (bytes.isEmpty() || quint8(bytes.at(0)) != bytes.size() - 1) {
        *what = QStringLiteral("its count says %1 bytes, %2 follow")
                    .arg(bytes.isEmpty() ? 0 : quint8(bytes.at(0)))
                    .arg(qMax(qsizetype(0), bytes.size() - 1));
        return std::nullopt;
    }
    // A count of 02 on S1 passes the check above with 3 bytes, but count, address and checksum
    // need at least 4.
    if (bytes.size() < 1 + addressBytes + 1) {
        *what = QStringLiteral("too short for an S%1 record").arg(QLatin1Char(line.type));
        return std::nullopt;
    }
    // The checksum is the ones' complement of the sum of every byte but itself, count included:
    // bytes 03 00 00 sum to 03 and want FC.
    quint8 sum = 0;
    for (qsizetype i = 0; i + 1 < bytes.size(); ++i)
        sum = quint8(sum + quint8(bytes.at(i)));
    const quint8 expected = quint8(~sum);
    if (quint8(bytes.back()) != expected) {
        *what = QStringLiteral("checksum %1, should be %2")
                    .arg(QString::number(quint8(bytes.back()), 16).rightJustified(2, QLatin1Char('0')).toUpper(),
                         QString::number(expected, 16).rightJustified(2, QLatin1Char('0')).toUpper());
        return std::nullopt;
    }
    // The address is big-endian over 2, 3 or 4 bytes.
    for (int i = 0; i < addressBytes; ++i)
        line.address = line.address << 8 | quint8(bytes.at(1 + i));
    // The data is what lies between address and checksum: size minus count, address and checksum
    // bytes.
    line.data = bytes.mid(1 + addressBytes, bytes.size() - 2 - addressBytes);
    return line;
}

} // namespace

QString Problem::text() const
{
    return line > 0 ? QStringLiteral("line %1: %2").arg(line).arg(what) : what;
}

std::optional<FirmwareImage> readImage(QByteArrayView text, Problem *problem)
{
    const auto fail = [problem](int line, const QString &what) -> std::optional<FirmwareImage> {
        if (problem)
            *problem = Problem{line, what};
        return std::nullopt;
    };
    PlacedImage image;
    int dataRecords = 0;
    int lastRecord = 0;
    bool ended = false;
    std::optional<quint32> startAddress;
    const QList<QByteArrayView> lines = IntelHex::splitLines(text);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const int number = int(i + 1);
        // Trimming drops the CR of CR LF and any spaces around the record. Blank lines are skipped
        // but still counted, so line numbers match the file.
        const QByteArrayView lineText = lines.at(i).trimmed();
        if (lineText.isEmpty())
            continue;
        // Tested only for non-empty lines, so blank lines may trail the start record.
        if (ended)
            return fail(number, QStringLiteral("a record after the start record"));
        QString what;
        const std::optional<Line> line = readLine(lineText, &what);
        if (!line)
            return fail(number, what);
        lastRecord = number;
        switch (line->type) {
        case '1': case '2': case '3':
            // The clash is tested before adding, so the image never takes a byte that conflicts
            // with an earlier line; add then fails only beyond 32 bits.
            if (const std::optional<PlacedImage::Clash> clash = image.clash(line->address, line->data))
                return fail(number, clash->text(QStringLiteral("line %1").arg(clash->earlierPlace)));
            if (!image.add(line->address, line->data, number))
                return fail(number, QStringLiteral("data beyond the 32-bit address space"));
            ++dataRecords;
            break;
        case '5': case '6':
            // A count record keeps its count in the address field (16 bits for S5, 24 for S6) and
            // is compared with the data records read so far: 3 before it need address 0003.
            if (!line->data.isEmpty() || line->address != quint32(dataRecords))
                return fail(number, QStringLiteral("the count record says %1 data records, %2 came before it")
                                        .arg(line->address)
                                        .arg(dataRecords));
            break;
        case '7': case '8': case '9':
            if (!line->data.isEmpty())
                return fail(number, QStringLiteral("a start record with data"));
            // S9, S8 and S7 give the start address in 2, 3 and 4 bytes.
            startAddress = line->address;
            ended = true;
            break;
        // Only S0 gets here, since readLine has refused every type without an address width.
        default:  // S0, the header
            break;
        }
    }
    // No data is reported before a missing end, even when both hold.
    if (dataRecords == 0)
        return fail(0, QStringLiteral("no S1, S2 or S3 data records"));
    // A file cut short reads as sound up to its cut: only its end record
    // says that all of its data is there.
    if (!ended)
        return fail(0, QStringLiteral("no end record (S7, S8 or S9) after line %1; the file may be cut short")
                           .arg(lastRecord));
    // A copy of the image, given the start address that only the end record supplies.
    FirmwareImage read = image.image();
    read.startAddress = startAddress;
    return read;
}

} // namespace SRecord
