/*
 * Reads --monitor-baud and checks the monitor options against the rest of the command line once
 * all are read.
 */
#include "cli/options/monitor_options.h"

#include "cli/options/cli_options.h"
#include "cli/options/serial_options.h"

QString readMonitorBaudOption(const QStringList &values, CliOptions &options)
{
    // A scratch SerialOptions, so the shared rate parser's result lands in monitorBaud and the
    // download's own customBaudRate is untouched; only the last value given counts.
    SerialOptions rate;
    const QString error = parseCustomBaudRate(QStringLiteral("monitor-baud"), values.constLast(), rate);
    if (error.isEmpty())
        options.monitorBaud = rate.customBaudRate;
    return error;
}

QString checkMonitorOptions(const CliOptions &options)
{
    if (!options.monitor) {
        if (options.monitorBaud || options.monitorTimestamps)
            return QStringLiteral("--monitor-baud and --monitor-timestamps need --monitor");
        return {};
    }
    if (options.ports.size() > 1)
        return QStringLiteral("--monitor watches one port: name only one --port");
    if (options.json)
        return QStringLiteral("--monitor writes the target's output to standard output, which --json would share; "
                              "--log FILE keeps the record");
    return {};
}
