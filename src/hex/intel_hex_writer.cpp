/*
 * Turns a FirmwareImage into Intel HEX records and then into text. imageRecords walks each run
 * from its first address, cutting it into data records no longer than maxDataBytes, the run's end
 * or the next 64 KiB boundary, whichever comes first. It puts an extended linear address record
 * before any data whose upper 16 bits differ from those the earlier records left. imageText
 * renders that list with recordText, one CR LF line per record.
 */
#include "hex/intel_hex_writer.h"

#include <algorithm>

namespace IntelHex {

namespace {

constexpr quint64 SegmentSize = 0x10000;

QByteArray bigEndian(quint32 value, int bytes)
{
    QByteArray result(bytes, '\0');
    for (int i = 0; i < bytes; ++i)
        result[bytes - 1 - i] = char(value >> (8 * i) & 0xFF);
    return result;
}

} // namespace

QList<Record> imageRecords(const FirmwareImage &image, int maxDataBytes)
{
    Q_ASSERT(maxDataBytes >= 1 && maxDataBytes <= MaxDataLength);
    QList<Record> records;
    // Starting at 0 means data below 64 KiB needs no extended address record before it.
    quint32 upper = 0;  // what the records so far leave the upper 16 bits at
    for (const FirmwareImage::Run &run : image.runs()) {
        quint64 at = run.address;
        // Summed in 64 bits, so a run that reaches the top of the 32-bit space ends at 0x100000000
        // instead of wrapping to 0.
        const quint64 end = at + quint64(run.bytes.size());
        while (at < end) {
            const quint32 segment = quint32(at >> 16);
            if (segment != upper) {
                records.append({RecordType::ExtendedLinearAddress, 0, bigEndian(segment, 2)});
                upper = segment;
            }
            // For at 0x1FFF0, segmentEnd is 0x20000; with 32 bytes allowed and 0x50 left in the
            // run, count is 16, so the next record follows an extended address 0002.
            const quint64 segmentEnd = (at / SegmentSize + 1) * SegmentSize;
            const quint64 count = std::min({quint64(maxDataBytes), end - at, segmentEnd - at});
            records.append({RecordType::Data, quint16(at & 0xFFFF),
                            run.bytes.mid(qsizetype(at - run.address), qsizetype(count))});
            at += count;
        }
    }
    if (image.startAddress)
        records.append({RecordType::StartLinearAddress, 0, bigEndian(*image.startAddress, 4)});
    records.append({RecordType::EndOfFile, 0, {}});
    return records;
}

QByteArray imageText(const FirmwareImage &image, int maxDataBytes)
{
    QByteArray text;
    for (const Record &record : imageRecords(image, maxDataBytes))
        text += recordText(record) + "\r\n";
    return text;
}

} // namespace IntelHex
