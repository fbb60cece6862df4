/*
 * Reads the station options' values into CliOptions; each reader returns a one-line usage error,
 * or an empty string once the value is stored.
 */
#include "cli/station_options.h"

#include "cli/cli_options.h"
#include "cli/option_readers.h"

#include <cmath>

QString readLogOption(const QStringList &values, CliOptions &options)
{
    return readNamedFile(QStringLiteral("log"), values, options.logFile);
}

QString readTraceOption(const QStringList &values, CliOptions &options)
{
    return readNamedFile(QStringLiteral("trace"), values, options.traceFile);
}

QString readTimeoutOption(const QStringList &values, CliOptions &options)
{
    bool ok = false;
    // When the option is repeated, only the last value counts: "1.5" gives 1.5, while "abc" leaves
    // ok false and is refused.
    const double seconds = values.constLast().toDouble(&ok);
    // A day is far beyond any download; the bound keeps the timer's
    // milliseconds within range.
    if (!ok || !std::isfinite(seconds) || seconds <= 0 || seconds > 86400)
        return QStringLiteral("--timeout %1: say a number of seconds above 0 (at most 86400)").arg(values.constLast());
    options.timeoutSeconds = seconds;
    return {};
}

QString checkSeveralPorts(CliOptions &options)
{
    // A single port needs no --on-error choice.
    if (options.ports.size() > 1 && !options.onErrorGiven)
        return QStringLiteral("several ports: say how questions are answered with --on-error continue|stop");
    // removeDuplicates also drops the repeats from the list itself: ports a, b, a lose one and are
    // refused.
    if (options.ports.size() > 1 && options.ports.removeDuplicates() > 0)
        return QStringLiteral("--port: the same port is named twice");
    return {};
}
