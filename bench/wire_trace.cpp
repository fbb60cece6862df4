/*
 * Turns the emulator's trace text into timed events for each direction, keeping only the lines
 * that name a direction. exchangesOf then groups those events into command-and-answer pairs for a
 * host that waits for each answer.
 */
#include "wire_trace.h"

#include "sim/escaped_text.h"

#include <algorithm>
#include <iterator>

namespace {

// Pairs a direction word of the trace with its enum value; readWireEvents searches the table for
// each line's second word.
struct DirectionName
{
    WireEvent::Direction direction;
    QByteArray name;
};

const DirectionName DirectionNames[] = {
    {WireEvent::Direction::HostToChip, QByteArrayLiteral("host>chip")},
    {WireEvent::Direction::ChipToHost, QByteArrayLiteral("chip>host")},
};

} // namespace

std::optional<QList<WireEvent>> readWireEvents(const QByteArray &traceText, QString *error)
{
    QList<WireEvent> events;
    int lineNumber = 0;
    // lineNumber counts every line, skipped ones too, so an error names the trace file's own line.
    for (const QByteArray &line : traceText.split('\n')) {
        ++lineNumber;
        const qsizetype space = line.indexOf(' ');
        // The word between the first and second spaces. For `0.5 host>chip "ab"`, space is 3 and
        // what is "host>chip". With no second space, mid takes the rest of the line.
        const QByteArray what = line.mid(space + 1, line.indexOf(' ', space + 1) - space - 1);
        const auto named = std::find_if(std::begin(DirectionNames), std::end(DirectionNames),
                                        [&](const DirectionName &d) { return d.name == what; });
        // A blank line, or any line whose second word is not a direction, is skipped without
        // error.
        if (space < 0 || named == std::end(DirectionNames))
            continue;
        WireEvent event;
        event.direction = named->direction;
        bool timeOk = false;
        event.seconds = line.left(space).toDouble(&timeOk);
        // The bytes stand quoted after the direction, escaped as in the simulator's transcripts.
        const qsizetype open = space + 1 + what.size() + 1;
        const bool quoted = line.size() >= open + 2 && line.at(open) == '"' && line.endsWith('"');
        QString escapeError;
        // A bad time, missing quotes, or bytes that do not unescape all reject the whole trace.
        // The message shows at most the first 80 characters of the line.
        if (!timeOk || !quoted
            || !unescapeText(QString::fromLatin1(line.mid(open + 1, line.size() - open - 2)), &event.bytes,
                             &escapeError)) {
            *error = QStringLiteral("trace line %1 is not \"SECONDS %2 \\\"BYTES\\\"\": %3")
                         .arg(lineNumber)
                         .arg(QString::fromLatin1(what), QString::fromLatin1(line.left(80)));
            return std::nullopt;
        }
        events.append(event);
    }
    return events;
}

// Consecutive host events join one command and consecutive chip events join one answer. For
// example, host "a", host "b", chip "x", chip "y", host "c" give "ab"/"xy" and then "c" with no
// answer, whose answerEndSeconds stays -1.
QList<WireExchange> exchangesOf(const QList<WireEvent> &events)
{
    QList<WireExchange> exchanges;
    for (const WireEvent &event : events) {
        const bool host = event.direction == WireEvent::Direction::HostToChip;
        // The host speaks again after an answer: a new command. The chip's
        // first words before the host said anything form an exchange with no
        // command.
        if (exchanges.isEmpty() || (host && !exchanges.last().answer.isEmpty())) {
            WireExchange exchange;
            exchange.commandSeconds = event.seconds;
            exchanges.append(exchange);
        }
        WireExchange &current = exchanges.last();
        if (host) {
            current.command += event.bytes;
        } else {
            current.answer += event.bytes;
            current.answerEndSeconds = event.seconds;
            current.answerPieces.append(event);
        }
    }
    return exchanges;
}
