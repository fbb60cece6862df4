/*
 * Registers, parses and applies the command line's serial options: the reset line, the pulse
 * length, verbose notes and a custom baud rate. addSerialOptions must add the options to the
 * parser before parseSerialOptions reads them. Parsing fills a SerialOptions and returns an error
 * text, or empty when all is well. applySerialOptions later hands the result to a CommPort.
 */
#include "cli/serial_options.h"

#include "cli/decimal_text.h"

#include <QCommandLineParser>
#include <limits>

namespace {

// Maps a --reset word to the modem line it pulses.
struct ResetChoice
{
    const char *name;
    CommPort::ResetLine line;
};

// The words --reset accepts, matched exactly; the error message below lists the same four.
constexpr ResetChoice resetChoices[] = {
    {"dtr", CommPort::ResetLine::Dtr},
    {"rts", CommPort::ResetLine::Rts},
    {"dtr-inverted", CommPort::ResetLine::DtrInverted},
    {"rts-inverted", CommPort::ResetLine::RtsInverted},
};

// A longer pulse than this is a typing error, not a reset.
constexpr int LongestResetMs = 10000;

} // namespace

void addSerialOptions(QCommandLineParser &parser)
{
    parser.addOption(QCommandLineOption(QStringList{QStringLiteral("reset")}, QString(),
                                        QStringLiteral("dtr|rts|dtr-inverted|rts-inverted")));
    parser.addOption(QCommandLineOption(QStringList{QStringLiteral("reset-ms")}, QString(), QStringLiteral("MS")));
    parser.addOption(QCommandLineOption(QStringList{QStringLiteral("v"), QStringLiteral("verbose")}));
}

QString parseSerialOptions(const QCommandLineParser &parser, SerialOptions &options)
{
    options.verbose = parser.isSet(QStringLiteral("verbose"));
    if (parser.isSet(QStringLiteral("reset"))) {
        const QString value = parser.value(QStringLiteral("reset"));
        bool known = false;
        // The names differ, so at most one entry matches. A word that matches none leaves
        // options.reset unchanged and is refused below.
        for (const ResetChoice &choice : resetChoices) {
            if (value == QLatin1String(choice.name)) {
                options.reset = choice.line;
                known = true;
            }
        }
        if (!known)
            return QStringLiteral("--reset %1: say dtr, rts, dtr-inverted or rts-inverted").arg(value);
    }
    if (parser.isSet(QStringLiteral("reset-ms"))) {
        const QString value = parser.value(QStringLiteral("reset-ms"));
        bool ok = false;
        const int ms = value.toInt(&ok);
        // The value must pass isDecimal and convert to an int, and then lie between 1 and
        // LongestResetMs. So "0" and "10001" are both refused.
        if (!isDecimal(value) || !ok || ms < 1 || ms > LongestResetMs)
            return QStringLiteral("--reset-ms %1: a pulse of 1 to %2 ms").arg(value).arg(LongestResetMs);
        // --reset is parsed above in the same call, so a --reset given alongside counts here. The
        // length is checked first, so a bad value is reported even without --reset.
        if (options.reset == CommPort::ResetLine::None)
            return QStringLiteral("--reset-ms needs --reset");
        options.resetMs = ms;
    }
    return {};
}

QString parseCustomBaudRate(const QString &option, const QString &value, SerialOptions &options)
{
    bool ok = false;
    const qlonglong rate = value.toLongLong(&ok);
    // The rate is read as a long long and bounded by qint32's maximum, so the int cast below keeps
    // it exactly; 2147483648 converts but is refused.
    if (!isDecimal(value) || !ok || rate < 1 || rate > std::numeric_limits<qint32>::max())
        return QStringLiteral("--%1 %2: the rate must be a positive whole number of bits per second").arg(option, value);
    options.customBaudRate = int(rate);
    return {};
}

QString serialOptionsHelp()
{
    return QStringLiteral(
        "  --reset dtr|rts|dtr-inverted|rts-inverted\n"
        "                          pulse that modem line right after opening the port,\n"
        "                          to reset a target wired for it: asserted for the\n"
        "                          pulse, or released for it (-inverted); best with\n"
        "                          --wait\n"
        "  --reset-ms MS           length of the reset pulse (default 100)\n"
        "  -v, --verbose           say what was done to the device: the device a name\n"
        "                          led to, low latency, the adapter's latency timer,\n"
        "                          the reset pulse\n");
}

// The reset pulse is always handed to the port. Notes go to it only with --verbose.
void applySerialOptions(const SerialOptions &options, CommPort &port, const CommPort::Notes &notes)
{
    port.setResetPulse(options.reset, options.resetMs);
    if (options.verbose)
        port.setNotes(notes);
}
