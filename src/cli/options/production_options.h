#pragma once

#include <QString>
#include <QStringList>

struct CliOptions;

// The options of the production line: the record store, serial numbers and
// the history. Each takes the values in the order given
// and returns an error for the user as one line, or nothing.
QString readRecordsOption(const QStringList &values, CliOptions &options);
// MEMORY:ADDRESS: eeprom or flash, and a byte address (decimal or 0x hex).
QString readSerialAtOption(const QStringList &values, CliOptions &options);
QString readSerialFormatOption(const QStringList &values, CliOptions &options);
QString readSerialStartOption(const QStringList &values, CliOptions &options);
QString readStationCountOption(const QStringList &values, CliOptions &options);
QString readStationGapOption(const QStringList &values, CliOptions &options);
// A date (2026-12-08, the start of that day, local time) or a date and time
// in ISO 8601 (with a zone, or local time).
QString readSinceOption(const QStringList &values, CliOptions &options);
QString readFirmwareOption(const QStringList &values, CliOptions &options);
QString readSerialFilterOption(const QStringList &values, CliOptions &options);

// What the options ask together: a serial number's format and start need its
// place; the history is a run of its own, without a download.
// An error for the user as one line, or empty.
QString checkProductionOptions(const CliOptions &options);
