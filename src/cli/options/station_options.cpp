/*
 * Reads the station and run-control options into CliOptions, each from its last value, settles
 * --quick-end against --full-end-wait by the order they were given, and checks a run over several
 * ports. Readers return an empty string on success or a one-line usage error.
 */
#include "cli/options/station_options.h"

#include "cli/options/cli_options.h"
#include "cli/console/decimal_text.h"
#include "cli/options/option_readers.h"
#include "hex/intel_hex_record.h"

#include <algorithm>

#include <cmath>

QString readLogOption(const QStringList &values, CliOptions &options)
{
    // Both file options go through readNamedFile with the option's own name, so their checks and
    // messages match.
    return readNamedFile(QStringLiteral("log"), values, options.logFile);
}

QString readTraceOption(const QStringList &values, CliOptions &options)
{
    return readNamedFile(QStringLiteral("trace"), values, options.traceFile);
}

QString readTimeoutOption(const QStringList &values, CliOptions &options)
{
    bool ok = false;
    const double seconds = values.constLast().toDouble(&ok);
    // A day is far beyond any download; the bound keeps the timer's
    // milliseconds within range.
    if (!ok || !std::isfinite(seconds) || seconds <= 0 || seconds > 86400)
        return QStringLiteral("--timeout %1: say a number of seconds above 0 (at most 86400)").arg(values.constLast());
    options.timeoutSeconds = seconds;
    return {};
}

QString readRecordBytesOption(const QStringList &values, CliOptions &options)
{
    const QString &value = values.constLast();
    bool ok = false;
    const int bytes = value.toInt(&ok);
    // A record carries at most IntelHex::MaxDataLength data bytes; 0 is refused too.
    if (!isDecimal(value) || !ok || bytes < 1 || bytes > IntelHex::MaxDataLength)
        return QStringLiteral("--record-bytes %1: records of 1 to %2 data bytes").arg(value).arg(IntelHex::MaxDataLength);
    options.recordBytes = bytes;
    return {};
}

QString readFlashAddressOption(const QStringList &values, CliOptions &options)
{
    const QString &value = values.constLast();
    // Stored before the check, so a refused address leaves flashAddress empty.
    options.flashAddress = byteAddress(value);
    if (!options.flashAddress)
        return QStringLiteral("--flash-address %1: say a byte address, decimal or 0x and hex digits, below 4 GiB")
            .arg(value);
    return {};
}

void settleEndWait(CliOptions &options)
{
    const QList<CliOptions::Given> &given = options.givenOptions;
    // Searching from the end finds the later of the two, so --quick-end --full-end-wait leaves
    // quickEnd false; with neither given quickEnd keeps what it held.
    const auto last = std::find_if(given.crbegin(), given.crend(), [](const CliOptions::Given &option) {
        return option.name == QLatin1String("quick-end") || option.name == QLatin1String("full-end-wait");
    });
    if (last != given.crend())
        options.quickEnd = last->name == QLatin1String("quick-end");
}

QString checkSeveralPorts(CliOptions &options)
{
    // The answer is checked before duplicates, so one port named twice without --on-error reports
    // the missing answer first.
    if (options.ports.size() > 1 && !options.onErrorGiven)
        return QStringLiteral("several ports: say how questions are answered with --on-error continue|stop");
    // removeDuplicates changes ports even when the error is returned; a single port skips this
    // test.
    if (options.ports.size() > 1 && options.ports.removeDuplicates() > 0)
        return QStringLiteral("--port: the same port is named twice");
    return {};
}
