#include "cli/hex_check.h"

#include "platform/failure.h"
#include "platform/line_file.h"

#include <QByteArray>
#include <optional>

namespace {

constexpr int EndOfFileType = 1;
constexpr int HighestType = 5;

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The record types whose data has a fixed size.
struct RecordSize
{
    int bytes;
    QString what;
};

std::optional<RecordSize> sizeOfType(int type)
{
    switch (type) {
    case 0x01:
        return RecordSize{0, QStringLiteral("end of file")};
    case 0x02:
        return RecordSize{2, QStringLiteral("extended segment address")};
    case 0x03:
        return RecordSize{4, QStringLiteral("start segment address")};
    case 0x04:
        return RecordSize{2, QStringLiteral("extended linear address")};
    case 0x05:
        return RecordSize{4, QStringLiteral("start linear address")};
    default:
        return std::nullopt; // data: any size
    }
}

QString hex2(int value)
{
    return QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0')).toUpper();
}

// What is wrong with one line as an Intel HEX record; empty when nothing.
// type receives the record type of a sound record.
QString recordProblem(const QByteArray &line, int *type)
{
    if (line.at(0) != ':')
        return QStringLiteral("does not start with a colon, so it is not an Intel HEX record");
    const qsizetype digits = line.size() - 1;
    for (qsizetype i = 1; i < line.size(); ++i) {
        if (hexDigit(line.at(i)) < 0) {
            const char c = line.at(i);
            const QString shown = c > ' ' && c < 127 ? QStringLiteral("'%1'").arg(QLatin1Char(c))
                                                     : QStringLiteral("byte 0x%1").arg(hex2(quint8(c)));
            return QStringLiteral("%1 at column %2 is not a hex digit").arg(shown).arg(i + 1);
        }
    }
    if (digits % 2 != 0)
        return QStringLiteral("an odd number of hex digits (%1)").arg(digits);
    QByteArray bytes;
    for (qsizetype i = 1; i + 1 < line.size(); i += 2)
        bytes.append(char(hexDigit(line.at(i)) * 16 + hexDigit(line.at(i + 1))));
    if (bytes.size() < 5)
        return QStringLiteral("too short for a record (%1 bytes; a record has at least 5)").arg(bytes.size());
    const int count = quint8(bytes.at(0));
    if (bytes.size() != count + 5)
        return QStringLiteral("the count byte says %1 data bytes, the record holds %2")
            .arg(count)
            .arg(bytes.size() - 5);
    int sum = 0;
    for (qsizetype i = 0; i + 1 < bytes.size(); ++i)
        sum += quint8(bytes.at(i));
    const int expected = (0x100 - (sum & 0xFF)) & 0xFF;
    const int given = quint8(bytes.back());
    if (given != expected)
        return QStringLiteral("checksum %1, should be %2").arg(hex2(given), hex2(expected));
    *type = quint8(bytes.at(3));
    if (*type > HighestType)
        return QStringLiteral("record type %1 is not one of 00 to 05").arg(hex2(*type));
    // The bootloader refuses these mid-download, after the records before
    // them were already written.
    if (const std::optional<RecordSize> size = sizeOfType(*type); size && count != size->bytes) {
        return QStringLiteral("a record of type %1 (%2) must hold %3 data bytes, this one holds %4")
            .arg(hex2(*type), size->what)
            .arg(size->bytes)
            .arg(count);
    }
    return {};
}

} // namespace

HexCheckResult checkHexFile(const QString &path)
{
    HexCheckResult result;
    const auto fail = [&](const QString &what) {
        result.problem = path + QStringLiteral(": ") + what;
        return result;
    };
    LineFile file;
    int lines = 0;
    int endRecordLine = 0;
    try {
        file.open(path);
        while (!file.atEnd()) {
            const QByteArray line = file.readLine();
            ++lines;
            if (lines > MaxDownloadLines)
                return fail(QStringLiteral("more than %1 lines; a download can count no more").arg(MaxDownloadLines));
            if (line.isEmpty())
                continue;
            ++result.records;
            if (endRecordLine != 0)
                return fail(QStringLiteral("line %1: a record after the end-of-file record of line %2")
                                .arg(lines)
                                .arg(endRecordLine));
            int type = 0;
            const QString problem = recordProblem(line, &type);
            if (!problem.isEmpty())
                return fail(QStringLiteral("line %1: %2").arg(lines).arg(problem));
            if (type == EndOfFileType)
                endRecordLine = lines;
        }
    } catch (const Failure &failure) {
        result.problem = failure.reason();
        result.readable = false;
        return result;
    }
    if (result.records == 0)
        return fail(QStringLiteral("the file is empty: it holds no Intel HEX records"));
    if (endRecordLine == 0)
        return fail(QStringLiteral("no end-of-file record (:00000001FF); the file may be cut short"));
    return result;
}
