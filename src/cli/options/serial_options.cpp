/*
 * Parses the serial-line options into SerialOptions and hands the result to a SerialPort before a
 * run; each reader returns an empty string on success or a one-line usage error.
 */
#include "cli/options/serial_options.h"

#include "cli/console/decimal_text.h"

#include <limits>

namespace {

struct ResetChoice
{
    const char *name;
    SerialPort::ResetLine line;
};

// Names are matched exactly and case-sensitively against this table, so "DTR" is refused.
constexpr ResetChoice resetChoices[] = {
    {"dtr", SerialPort::ResetLine::Dtr},
    {"rts", SerialPort::ResetLine::Rts},
    {"dtr-inverted", SerialPort::ResetLine::DtrInverted},
    {"rts-inverted", SerialPort::ResetLine::RtsInverted},
};

// A longer pulse than this is a typing error, not a reset.
constexpr int LongestResetMs = 10000;

} // namespace

QString readResetLine(const QString &value, SerialOptions &options)
{
    for (const ResetChoice &choice : resetChoices) {
        if (value == QLatin1String(choice.name)) {
            options.reset = choice.line;
            return {};
        }
    }
    return QStringLiteral("--reset %1: say dtr, rts, dtr-inverted or rts-inverted").arg(value);
}

QString readResetMs(const QString &value, SerialOptions &options)
{
    bool ok = false;
    const int ms = value.toInt(&ok);
    // The range is checked before the --reset test, so an out-of-range pulse is reported even when
    // --reset is missing.
    if (!isDecimal(value) || !ok || ms < 1 || ms > LongestResetMs)
        return QStringLiteral("--reset-ms %1: a pulse of 1 to %2 ms").arg(value).arg(LongestResetMs);
    // Relies on --reset having been read first; while reset is still None the pulse is refused,
    // not stored.
    if (options.reset == SerialPort::ResetLine::None)
        return QStringLiteral("--reset-ms needs --reset");
    options.resetMs = ms;
    return {};
}

QString parseCustomBaudRate(const QString &option, const QString &value, SerialOptions &options)
{
    bool ok = false;
    const qlonglong rate = value.toLongLong(&ok);
    // The bound keeps int(rate) within range: rates up to qint32's maximum, 2147483647, pass.
    if (!isDecimal(value) || !ok || rate < 1 || rate > std::numeric_limits<qint32>::max())
        return QStringLiteral("--%1 %2: the rate must be a positive whole number of bits per second").arg(option, value);
    options.customBaudRate = int(rate);
    return {};
}

void applySerialOptions(const SerialOptions &options, SerialPort &port, const SerialPort::Notes &notes)
{
    // The pulse is handed over on every call, even with reset None; notes are set only with
    // --verbose.
    port.setResetPulse(options.reset, options.resetMs);
    if (options.verbose)
        port.setNotes(notes);
}
