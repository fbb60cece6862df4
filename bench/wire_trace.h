#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// What crossed the wire in a download on tarnwick-avr, read from its --trace
// file: a line "SECONDS host>chip "BYTES"" when the emulator took the
// host's bytes from the pseudo-terminal (they then reach the UART at the pace
// of the wire), "SECONDS chip>host "BYTES"" when it handed the chip's on to
// the host. Other lines (resets, the port opened or closed, what the chip sent
// while no host listened) are not on the wire between the two.
struct WireEvent
{
    enum class Direction { HostToChip, ChipToHost };
    double seconds = 0;
    Direction direction = Direction::HostToChip;
    QByteArray bytes;
};

// Nothing, and the line at fault, when a line that names a direction is not
// of that form.
std::optional<QList<WireEvent>> readWireEvents(const QByteArray &traceText, QString *error);

// A host that waits for each answer before it sends again (both protocols
// measured here do) talks in exchanges: a command, all the host sent from
// the chip's last answer on, and the answer, all the chip sent until the
// host sends again.
struct WireExchange
{
    double commandSeconds = 0;     // the command's first piece; the answer's when there is no command
    double answerEndSeconds = -1;  // the answer's last piece; -1 when no answer came
    QByteArray command;
    QByteArray answer;
    QList<WireEvent> answerPieces;  // the answer as it came, with the times
};

QList<WireExchange> exchangesOf(const QList<WireEvent> &events);
