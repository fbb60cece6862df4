#include "data_phase.h"

#include "sim/hex_record.h"

namespace {

constexpr char StkProgPage = 'd';
constexpr char StkFlashMemory = 'F';

// The phase over exchanges first..last, both included.
DataPhase phaseOver(const QList<WireExchange> &exchanges, qsizetype first, qsizetype last)
{
    DataPhase phase;
    phase.seconds = exchanges.at(last).answerEndSeconds - exchanges.at(first).commandSeconds;
    for (qsizetype i = first; i <= last; ++i)
        phase.wireCharacters += exchanges.at(i).command.size() + exchanges.at(i).answer.size();
    phase.exchanges = int(last - first + 1);
    return phase;
}

// The type of the record a command carries: its text from the start code to
// the line end; nothing when it carries no well-formed record.
std::optional<HexRecord::Type> recordType(const QByteArray &command)
{
    const qsizetype start = command.indexOf(':');
    if (start < 0)
        return std::nullopt;
    qsizetype end = start;
    while (end < command.size() && command.at(end) != '\r' && command.at(end) != '\n')
        ++end;
    const std::optional<HexRecord> record = decodeHexRecord(command.mid(start, end - start));
    if (!record)
        return std::nullopt;
    return HexRecord::Type(record->type);
}

bool isFlashPageWrite(const QByteArray &command)
{
    return command.size() > 4 && command.at(0) == StkProgPage && command.at(3) == StkFlashMemory;
}

} // namespace

std::optional<DataPhase> hexDataPhase(const QList<WireExchange> &exchanges, QString *error)
{
    qsizetype first = -1;
    for (qsizetype i = 0; i < exchanges.size(); ++i) {
        const std::optional<HexRecord::Type> type = recordType(exchanges.at(i).command);
        if (first < 0 && type == HexRecord::Data)
            first = i;
        else if (first >= 0 && type == HexRecord::EndOfFile) {
            if (exchanges.at(i).answerEndSeconds < 0) {
                *error = QStringLiteral("the end-of-file record got no answer");
                return std::nullopt;
            }
            return phaseOver(exchanges, first, i);
        }
    }
    *error = first < 0 ? QStringLiteral("no data record crossed the wire")
                       : QStringLiteral("no end-of-file record followed the data records");
    return std::nullopt;
}

std::optional<DataPhase> stk500DataPhase(const QList<WireExchange> &exchanges, QString *error)
{
    qsizetype first = -1;
    qsizetype last = -1;
    for (qsizetype i = 0; i < exchanges.size(); ++i) {
        if (!isFlashPageWrite(exchanges.at(i).command))
            continue;
        if (first < 0)
            first = i;
        last = i;
    }
    if (first < 0 || exchanges.at(last).answerEndSeconds < 0) {
        *error = first < 0 ? QStringLiteral("no flash page write crossed the wire")
                           : QStringLiteral("the last flash page write got no answer");
        return std::nullopt;
    }
    return phaseOver(exchanges, first, last);
}

double wireSeconds(const DataPhase &phase, int baud)
{
    return double(phase.wireCharacters) * 10 / baud;
}
