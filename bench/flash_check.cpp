/*
 * Reads an Intel HEX file into runs of bytes at absolute addresses, in file order, and compares a
 * flash dump against them byte by byte, reporting the first difference.
 */
#include "flash_check.h"

#include "sim/hex_record.h"

#include <QFile>

qint64 HexData::byteCount() const
{
    qint64 count = 0;
    for (const Run &run : runs)
        count += run.bytes.size();
    return count;
}

std::optional<HexData> readHexData(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    HexData data;
    quint32 base = 0;
    int lineNumber = 0;
    // Splitting on LF and trimming each line accepts CRLF files and skips blank lines, while line
    // numbers still count the blank ones.
    for (const QByteArray &line : file.readAll().split('\n')) {
        ++lineNumber;
        const QByteArray text = line.trimmed();
        if (text.isEmpty())
            continue;
        QString problem;
        const std::optional<HexRecord> record = decodeHexRecord(text, &problem);
        if (!record) {
            *error = QStringLiteral("%1, line %2: %3").arg(path).arg(lineNumber).arg(problem);
            return std::nullopt;
        }
        const auto word = [&] { return quint32(quint8(record->data.at(0)) << 8 | quint8(record->data.at(1))); };
        switch (record->type) {
        // Each data record's address is added to the base from the latest extended address record.
        // A linear record holding 0x0001 gives base 0x10000, so data at 0x0100 lands at 0x10100; a
        // segment record holding 0x1000 gives the same base by shifting four bits.
        case HexRecord::Data: data.runs.append({base + record->address, record->data}); break;
        case HexRecord::ExtendedSegmentAddress: base = word() << 4; break;
        case HexRecord::ExtendedLinearAddress: base = word() << 16; break;
        // Every other type, the end record included, is skipped, and reading goes on to the last
        // line.
        default: break;
        }
    }
    return data;
}

QString flashMismatch(const QByteArray &dump, const HexData &data)
{
    for (const HexData::Run &run : data.runs) {
        for (qsizetype i = 0; i < run.bytes.size(); ++i) {
            // The dump is indexed by flash address from zero; the first byte past its end or
            // differing from the file ends the check.
            const qint64 address = qint64(run.address) + i;
            if (address >= dump.size())
                return QStringLiteral("the flash dump ends at 0x%1, before 0x%2")
                    .arg(dump.size(), 0, 16).arg(address, 0, 16);
            if (dump.at(address) != run.bytes.at(i))
                return QStringLiteral("flash byte 0x%1 is 0x%2, the file has 0x%3")
                    .arg(address, 4, 16, QLatin1Char('0'))
                    .arg(quint8(dump.at(address)), 2, 16, QLatin1Char('0'))
                    .arg(quint8(run.bytes.at(i)), 2, 16, QLatin1Char('0'));
        }
    }
    return {};
}
