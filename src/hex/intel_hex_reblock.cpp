#include "hex/intel_hex_reblock.h"

#include "hex/intel_hex_reader.h"

#include <QByteArrayList>

namespace IntelHex {

namespace {

// Where a 16-bit offset would wrap to 0000.
constexpr int OffsetRange = 0x10000;

// Data that follow each other without a gap, collected until something
// breaks the run, then written out in records of the size asked for.
class Run
{
public:
    Run(int maxDataBytes, QByteArrayList &lines)
        : m_maxDataBytes(maxDataBytes)
        , m_lines(lines)
    {
    }

    // Whether record continues the run where it stands.
    bool continuedBy(const Record &record) const
    {
        return !m_data.isEmpty() && m_address + m_data.size() == record.address;
    }

    void take(const Record &record)
    {
        if (!continuedBy(record)) {
            flush();
            m_address = record.address;
        }
        m_data.append(record.data);
    }

    void flush()
    {
        for (qsizetype at = 0; at < m_data.size(); at += m_maxDataBytes)
            m_lines.append(recordText({RecordType::Data, quint16(m_address + at), m_data.mid(at, m_maxDataBytes)}));
        m_data.clear();
    }

private:
    const int m_maxDataBytes;
    QByteArrayList &m_lines;
    int m_address = 0;
    QByteArray m_data;
};

// A data record whose bytes can join a run: it has some, and they end at
// offset FFFF at the latest.
bool joinsARun(const Record &record)
{
    return record.type == RecordType::Data && !record.data.isEmpty()
        && record.address + record.data.size() <= OffsetRange;
}

} // namespace

std::optional<QByteArray> reblockRecords(QByteArrayView text, int maxDataBytes, Problem *problem)
{
    Q_ASSERT(maxDataBytes >= 1 && maxDataBytes <= MaxDataLength);
    QByteArrayList lines;
    Run run(maxDataBytes, lines);
    const QList<QByteArrayView> fileLines = splitLines(text);
    for (qsizetype i = 0; i < fileLines.size(); ++i) {
        const QByteArrayView line = fileLines.at(i);
        if (!line.isEmpty()) {
            Problem found;
            const std::optional<Record> record = readRecord(line, &found);
            if (!record) {
                if (problem) {
                    *problem = std::move(found);
                    problem->line = int(i + 1);
                }
                return std::nullopt;
            }
            if (joinsARun(*record)) {
                run.take(*record);
                continue;
            }
        }
        run.flush();
        lines.append(line.toByteArray());
    }
    run.flush();

    return joinLinesLike(lines, text);
}

} // namespace IntelHex
