#include "data_phase.h"

#include "sim/hex_record.h"

namespace {

// The end record's answers: the file complete, or complete with errors.
const QByteArray EndAnswers = QByteArrayLiteral("@#");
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

// Where the end answer came in an exchange's answer: its time and how many
// characters of the answer came up to it, itself included; nothing when it
// did not come.
struct EndAnswer
{
    double seconds = 0;
    qint64 characters = 0;
};

std::optional<EndAnswer> endAnswerOf(const WireExchange &exchange)
{
    qint64 before = 0;
    for (const WireEvent &piece : exchange.answerPieces) {
        for (qsizetype i = 0; i < piece.bytes.size(); ++i) {
            if (EndAnswers.contains(piece.bytes.at(i)))
                return EndAnswer{piece.seconds, before + i + 1};
        }
        before += piece.bytes.size();
    }
    return std::nullopt;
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
            const std::optional<EndAnswer> end = endAnswerOf(exchanges.at(i));
            if (!end) {
                *error = QStringLiteral("the end-of-file record got no end answer");
                return std::nullopt;
            }
            DataPhase phase = phaseOver(exchanges, first, i);
            phase.seconds = end->seconds - exchanges.at(first).commandSeconds;
            phase.wireCharacters += end->characters - exchanges.at(i).answer.size();
            return phase;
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
