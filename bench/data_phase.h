#pragma once

#include "wire_trace.h"

#include <QList>
#include <QString>

#include <optional>

// The data phase of a flash download: the part of it that moves the
// application, without the start (reset, the bootloader's greeting, the
// programmer's questions) and the end (verify, leaving the bootloader), so
// that two protocols are compared on what they do per byte.
struct DataPhase
{
    double seconds = 0;
    // The characters of the phase's exchanges, both ways.
    qint64 wireCharacters = 0;
    int exchanges = 0;
};

// Tarnwick's protocol: from the first byte of the command that carries the
// first data record to the end record's answer ('@', or '#' when a record
// failed), which the chip sends once the last page is written. What the chip
// sends after it (the application's first words, once the bootloader has
// started it) is not in the phase. Nothing, and why, when the trace holds no
// data record or no answered end record after it.
std::optional<DataPhase> hexDataPhase(const QList<WireExchange> &exchanges, QString *error);

// STK500 (avrdude and optiboot): from the first byte of the first command
// that writes a flash page (Cmnd_STK_PROG_PAGE, 'd', memory type 'F') to the
// last byte of the answer to the last one; the load-address commands between
// them count in. Nothing, and why, when no page write was answered.
std::optional<DataPhase> stk500DataPhase(const QList<WireExchange> &exchanges, QString *error);

// How long the phase's characters take on the wire at this rate: 10 bits
// each (start, 8 data, stop), both ways.
double wireSeconds(const DataPhase &phase, int baud);
