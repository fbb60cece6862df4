#pragma once

#include "station/exit_codes.h"

#include <QJsonObject>
#include <QString>
#include <optional>

// What one board's process ended with, in typed fields read once from the
// record it left (the --json object, run_record.h), or from the record made
// for a process that left none (board_result.h). The record itself is kept
// as it came, for the log and --json.
struct BoardOutcome
{
    int exitStatus = ExitCode::BoardLost;
    QString outcome; // one word: "success", "lost", "timed_out", ... (outcomeWord)
    QString port;    // as the record names it: "Com 1 (/dev/ttyUSB0)"
    QString device;  // the device opened; empty when none was
    std::optional<qint64> serialNumber; // the board's own, when one was written into it
    double seconds = 0;
    QString reason; // why it failed: the record's reason, or else its outcome
    // Waiting for the board (--wait): false when no bootloader announced
    // itself, so that no board was met.
    bool metBoard = true;
    QJsonObject record;

    bool passed() const { return exitStatus == ExitCode::Success; }
};

// The outcome a record tells. port and seconds: what the outcome says when
// the record says nothing of them.
BoardOutcome boardOutcomeOf(const QJsonObject &record, int exitStatus, const QString &port, double seconds);
