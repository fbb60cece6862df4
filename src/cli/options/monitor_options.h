#pragma once

#include <QString>
#include <QStringList>

struct CliOptions;

// --monitor-baud RATE: any positive whole number of bits per second.
QString readMonitorBaudOption(const QStringList &values, CliOptions &options);

// What the monitor cannot share: standard output with --json, and its one
// terminal with several boards. An error for the user as one line, or empty.
QString checkMonitorOptions(const CliOptions &options);
