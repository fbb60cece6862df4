/*
 * Replays Intel HEX text into a byte map keyed by absolute address, using the simulator's own
 * record decoder.
 */
#include "support/hex_memory.h"

#include "sim/hex_record.h"

std::optional<QMap<quint32, char>> hexTextMemory(const QByteArray &text)
{
    QMap<quint32, char> memory;
    quint32 base = 0;
    // Splitting on line feed and stripping a trailing carriage return accepts both line endings.
    // Empty pieces, such as the one after the final newline, are skipped.
    for (const QByteArray &line : text.split('\n')) {
        const QByteArray record = line.endsWith('\r') ? line.chopped(1) : line;
        if (record.isEmpty())
            continue;
        const std::optional<HexRecord> read = decodeHexRecord(record);
        if (!read)
            return std::nullopt;
        // Address records carry a 2-byte big-endian value. A segment value of 0x1000 and a linear
        // value of 0x0001 both set base 0x10000.
        const quint32 value = read->data.size() == 2 ? quint32(quint8(read->data[0])) << 8 | quint8(read->data[1]) : 0;
        if (read->type == HexRecord::ExtendedLinearAddress)
            base = value << 16;
        else if (read->type == HexRecord::ExtendedSegmentAddress)
            base = value << 4;
        else if (read->type == HexRecord::Data)
            for (qsizetype i = 0; i < read->data.size(); ++i)
                memory.insert(base + read->address + quint32(i), read->data[i]);
    }
    return memory;
}
