/*
 * Writes bytes into an Intel HEX text in place. patchBytes walks the records and tracks the base
 * that extended segment and linear address records set. It overwrites the data bytes that fall in
 * the patched range and marks them written. Each unwritten stretch then gets new records from
 * addedRecords, put in front of the end record. The text is read whole first, so every line is
 * empty or a sound record, and an end record is there.
 */
#include "hex/intel_hex_patch.h"

#include "hex/intel_hex_reader.h"

#include <QByteArrayList>

#include <algorithm>

namespace IntelHex {

namespace {

constexpr qint64 SegmentSize = 0x10000;
constexpr int AddedRecordBytes = 16;

// The records that put bytes[from, to) at address + from.
QByteArrayList addedRecords(quint32 address, QByteArrayView bytes, qsizetype from, qsizetype to)
{
    QByteArrayList records;
    // -1 matches no segment, so the first record always gets an extended linear address record.
    qint64 upper = -1;
    while (from < to) {
        const qint64 at = qint64(address) + from;
        // A record stops at the next 64 KiB boundary: 20 bytes at 0x1FFF8 give 8 bytes at offset
        // FFF8 after base 0001, then 12 bytes at offset 0000 after base 0002.
        const qint64 room = SegmentSize - at % SegmentSize;
        const qsizetype count = qsizetype(std::min({qint64(AddedRecordBytes), room, qint64(to - from)}));
        if (at / SegmentSize != upper) {
            upper = at / SegmentSize;
            QByteArray value(2, '\0');
            value[0] = char(upper >> 8);
            value[1] = char(upper & 0xFF);
            records << recordText({RecordType::ExtendedLinearAddress, 0, value});
        }
        records << recordText({RecordType::Data, quint16(at % SegmentSize), bytes.sliced(from, count).toByteArray()});
        from += count;
    }
    return records;
}

} // namespace

std::optional<QByteArray> patchBytes(QByteArrayView text, quint32 address, QByteArrayView bytes, Problem *problem)
{
    const TextReading reading = readText(text);
    if (reading.problem) {
        if (problem)
            *problem = *reading.problem;
        return std::nullopt;
    }
    const qint64 first = address;
    const qint64 end = first + bytes.size();
    QList<bool> written(bytes.size(), false);
    QByteArrayList lines;
    qsizetype endRecordLine = -1;
    qint64 base = 0;
    for (const QByteArrayView line : splitLines(text)) {
        std::optional<Record> record = line.isEmpty() ? std::nullopt : readRecord(line);
        if (!record) {
            lines << line.toByteArray();
            continue;
        }
        // readRecord has made sure address records hold two data bytes; the value is read from
        // them big-endian.
        const auto value = [&] { return (quint8(record->data.at(0)) << 8) | quint8(record->data.at(1)); };
        bool changed = false;
        switch (record->type) {
        case RecordType::ExtendedSegmentAddress: base = qint64(value()) << 4; break;
        case RecordType::ExtendedLinearAddress: base = qint64(value()) << 16; break;
        // The index the end record takes in lines; the added records are inserted from there in
        // order, which pushes it behind them.
        case RecordType::EndOfFile: endRecordLine = lines.size(); break;
        case RecordType::Data:
            for (qsizetype i = 0; i < record->data.size(); ++i) {
                const qint64 at = base + record->address + i;
                if (at >= first && at < end) {
                    record->data[i] = bytes.at(at - first);
                    written[at - first] = true;
                    changed = true;
                }
            }
            break;
        default: break;
        }
        lines << (changed ? recordText(*record) : line.toByteArray());
    }
    QByteArrayList added;
    for (qsizetype from = 0; from < bytes.size();) {
        if (written.at(from)) {
            ++from;
            continue;
        }
        qsizetype to = from;
        while (to < bytes.size() && !written.at(to))
            ++to;
        added << addedRecords(address, bytes, from, to);
        from = to;
    }
    for (qsizetype i = 0; i < added.size(); ++i)
        lines.insert(endRecordLine + i, added.at(i));

    return joinLinesLike(lines, text);
}

} // namespace IntelHex
