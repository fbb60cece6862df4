#pragma once

#include <QString>
#include <QStringList>

struct CliOptions;

// The options a production station, a CI job or a makefile uses: a record of
// each run, a trace of the line, a bound on the time. Each takes the values
// given and returns a usage error as one line, or empty.
QString readLogOption(const QStringList &values, CliOptions &options);
QString readTraceOption(const QStringList &values, CliOptions &options);
QString readTimeoutOption(const QStringList &values, CliOptions &options);
QString readRecordBytesOption(const QStringList &values, CliOptions &options);
QString readFlashAddressOption(const QStringList &values, CliOptions &options);

// --quick-end and --full-end-wait both given: the later one counts.
void settleEndWait(CliOptions &options);

// Several ports: they need an answer to the questions, and each its own port.
QString checkSeveralPorts(CliOptions &options);
