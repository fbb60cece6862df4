/*
 * Registers the simulator's command-line options on a QCommandLineParser and turns parsed
 * arguments into a SimCommandLine holding SimOptions, or into an error message. addOptions is
 * shared by parseSimCommandLine and simHelpText, so the options that are parsed and the options
 * that are listed in help are the same set. Two tables drive the repetitive options: charOptions
 * reaches ProtocolChars members through pointers to members, and numberOptions reaches int fields
 * through accessor lambdas with inclusive ranges. Parsing starts from default SimOptions,
 * overwrites only what is given, and stops at the first bad value.
 */
#include "sim/sim_command_line.h"

#include "sim/escaped_text.h"

#include <QCommandLineParser>

#include <cmath>
#include <functional>
#include <limits>

namespace {

// One row per protocol byte-sequence option. The pointer to member lets the same row read the
// default for the help text and write the parsed value into SimOptions::chars.
struct CharOption
{
    const char *name;
    QByteArray ProtocolChars::*field;
    // Inserted into the "The %1 (default ...)" help sentence.
    const char *role;
};

// Rows appear in help in this order, after the fixed options registered before them.
const CharOption charOptions[] = {
    {"jump", &ProtocolChars::jumpCommand, "jump command the application listens for"},
    {"active", &ProtocolChars::activeChar, "bootloader-active character"},
    {"start", &ProtocolChars::startSequence, "start-download sequence"},
    {"ready", &ProtocolChars::readyChar, "bootloader-ready character"},
    {"eeprom-write", &ProtocolChars::eepromWriteChar, "EEPROM-write announcement"},
    {"line-complete", &ProtocolChars::lineComplete, "line-complete answer"},
    {"page-error", &ProtocolChars::pageError, "page-error answer"},
    {"checksum-error", &ProtocolChars::checksumError, "checksum-error answer"},
    {"complete-errors", &ProtocolChars::fileCompleteErrors, "file-complete-with-errors answer"},
    {"complete-ok", &ProtocolChars::fileCompleteOk, "file-complete-OK answer"},
};

// One row per integer option. The field is a function returning a reference rather than a pointer
// to member, so it can reach nested members such as faults.checksumErrorRecord as well as direct
// ones.
struct NumberOption
{
    const char *name;
    const char *valueName;
    std::function<int &(SimOptions &)> field;
    // Inclusive bounds that parseNumber checks. Every row keeps both within int range, so the
    // int(value) narrowing at assignment keeps the number.
    qint64 minimum;
    qint64 maximum;
    const char *description;
};

// Builds a fresh list on each call: once while the options are registered and once while they are
// parsed.
QList<NumberOption> numberOptions()
{
    // Big is the int maximum, so any accepted value fits the int field it is stored in.
    constexpr qint64 Big = std::numeric_limits<int>::max();
    return {
        {"startup-ms", "MS", [](SimOptions &o) -> int & { return o.startupMs; }, 0, Big,
         "Start-up time of the bootloader after the jump command; bytes arriving meanwhile are "
         "lost."},
        {"baud", "RATE", [](SimOptions &o) -> int & { return o.baudRate; }, 0, 10000000,
         "Serial wire time of this rate in both directions (10 bit times per byte; an answer "
         "arrives in one piece when all its bytes have crossed the wire). 0: none."},
        {"incomplete-ms", "MS", [](SimOptions &o) -> int & { return o.incompleteRecordMs; }, 1, Big,
         "Silence after which a record that stopped arriving is answered as malformed."},
        {"checksum-error-at", "N", [](SimOptions &o) -> int & { return o.faults.checksumErrorRecord; }, 0,
         Big, "Answer record N with the checksum-error character (records count from 1 in each "
         "download; a resend keeps its record's number)."},
        {"checksum-error-times", "K", [](SimOptions &o) -> int & { return o.faults.checksumErrorTimes; }, 1,
         Big, "How many times in a row record N gets the checksum error."},
        {"page-error-at", "N", [](SimOptions &o) -> int & { return o.faults.pageErrorRecord; }, 0, Big,
         "Answer data record N with the page-error character and drop its data."},
        {"silent-at", "N", [](SimOptions &o) -> int & { return o.faults.silentRecord; }, 0, Big,
         "Do not answer record N (its data is lost until resent)."},
        {"silent-times", "K", [](SimOptions &o) -> int & { return o.faults.silentTimes; }, 1, Big,
         "How many times in a row record N goes unanswered."},
        {"xoff-at", "N", [](SimOptions &o) -> int & { return o.faults.xoffRecord; }, 0, Big,
         "After answering record N send XOFF (0x13), then XON (0x11) after --xoff-ms."},
        {"xoff-ms", "T", [](SimOptions &o) -> int & { return o.faults.xoffHoldMs; }, 0, Big,
         "How long XOFF is held."},
        {"vanish-at", "N", [](SimOptions &o) -> int & { return o.faults.vanishRecord; }, 0, Big,
         "After answering record N the device disappears and the program ends."},
        {"answer-delay-ms", "MS", [](SimOptions &o) -> int & { return o.faults.answerDelayMs; }, 0, Big,
         "Every answer to the host leaves this much later."},
        {"page-write-ms", "MS", [](SimOptions &o) -> int & { return o.faults.pageWriteMs; }, 0, Big,
         "Time to write one flash page; the answer to the record that fills or leaves a page (and "
         "to the end-of-file record when a page is pending) waits for it."},
        {"page-size", "BYTES", [](SimOptions &o) -> int & { return o.faults.pageSize; }, 1, Big,
         "Flash page size for --page-write-ms."},
    };
}

// Base 0 makes toLongLong follow C conventions: "0x10" gives 16, "010" gives 8 and "10" gives 10.
// Text that is not a number, or that falls outside [minimum, maximum], returns false and leaves
// *value unchanged.
bool parseNumber(const QString &text, qint64 minimum, qint64 maximum, qint64 *value)
{
    bool ok = false;
    const qint64 n = text.toLongLong(&ok, 0);
    if (!ok || n < minimum || n > maximum)
        return false;
    *value = n;
    return true;
}

// Reads the field of a default-constructed SimOptions through the accessor, so the help shows the
// in-struct default; for example, startup-ms shows 50.
QString defaultOf(const NumberOption &option)
{
    SimOptions defaults;
    return QString::number(option.field(defaults));
}

// Options given a value name take an argument. no-version and in-bootloader have none and act as
// flags.
void addOptions(QCommandLineParser &parser)
{
    // Used only to print defaults in the help strings; parsing builds its own defaults.
    const SimOptions defaults;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("link"),
                      QStringLiteral("Make PATH a symbolic link to the device while the simulator runs "
                                     "(e.g. ~/.config/tarnwick/com1 for an installed Tarnwick, build/com1 for one "
                                     "built from source, to appear as \"Com 1\"). An old link "
                                     "there is replaced; the link is removed on exit."),
                      QStringLiteral("PATH")});
    // Each default is shown through escapedText, so unprintable bytes appear in the same escape
    // syntax that unescapeText accepts when parsing.
    for (const CharOption &option : charOptions) {
        parser.addOption({QString::fromLatin1(option.name),
                          QStringLiteral("The %1 (default \"%2\").")
                              .arg(QString::fromLatin1(option.role),
                                   QString::fromLatin1(escapedText(defaults.chars.*option.field))),
                          QStringLiteral("TEXT")});
    }
    parser.addOption({QStringLiteral("bootloader-version"),
                      QStringLiteral("Version text sent after \"V\" in the ready answer (default \"%1\").")
                          .arg(QString::fromLatin1(defaults.version)),
                      QStringLiteral("TEXT")});
    parser.addOption({QStringLiteral("no-version"),
                      QStringLiteral("Answer the ready character alone, like a bootloader without a version.")});
    parser.addOption({QStringLiteral("in-bootloader"),
                      QStringLiteral("Start in the bootloader, as after a reset: the active character "
                                     "goes out when a host opens the port. Default: start in the "
                                     "application, which waits for the jump command.")});
    parser.addOption({QStringLiteral("reset-after"),
                      QStringLiteral("Reset the target SECONDS (decimals allowed) after each time a host "
                                     "opens the port, as a user would for \"Wait for Bootloader\". "
                                     "SIGUSR1 resets at any time."),
                      QStringLiteral("SECONDS")});
    parser.addOption({QStringLiteral("byte-gap-ms"),
                      QStringLiteral("Send every answer a byte at a time, MS (decimals allowed) between "
                                     "one byte's arrival and the next, as a USB CDC device or an adapter "
                                     "at a short latency delivers it (default 0: each answer in one piece)."),
                      QStringLiteral("MS")});
    parser.addOption({QStringLiteral("flash-size"),
                      QStringLiteral("Flash size in bytes (default %1); records beyond it get the "
                                     "page-error answer.").arg(defaults.flashSize),
                      QStringLiteral("BYTES")});
    parser.addOption({QStringLiteral("eeprom-size"),
                      QStringLiteral("EEPROM size in bytes (default %1).").arg(defaults.eepromSize),
                      QStringLiteral("BYTES")});
    // Each description gets "(default N)" appended, where N is taken from defaultOf.
    for (const NumberOption &option : numberOptions()) {
        parser.addOption({QString::fromLatin1(option.name),
                          QStringLiteral("%1 (default %2)")
                              .arg(QString::fromLatin1(option.description), defaultOf(option)),
                          QString::fromLatin1(option.valueName)});
    }
    parser.addOption({QStringLiteral("flash-out"),
                      QStringLiteral("Write the flash image to FILE on exit and on SIGUSR2."),
                      QStringLiteral("FILE")});
    parser.addOption({QStringLiteral("eeprom-out"),
                      QStringLiteral("Write the EEPROM image to FILE on exit and on SIGUSR2."),
                      QStringLiteral("FILE")});
    parser.addOption({QStringLiteral("format"),
                      QStringLiteral("Image file format: \"bin\" (memory from address 0 to the last byte "
                                     "written, gaps 0xFF; default) or \"hex\" (Intel HEX of the bytes "
                                     "written)."),
                      QStringLiteral("bin|hex")});
    parser.addOption({QStringLiteral("transcript"),
                      QStringLiteral("Write every byte received and sent, with timestamps, to FILE on "
                                     "exit and on SIGUSR2."),
                      QStringLiteral("FILE")});
}

} // namespace

// Fills *result only when every option is valid. On the first failure it sets *error and returns
// false, leaving *result untouched. --help is recorded rather than acted on, so bad values still
// fail alongside it.
bool parseSimCommandLine(const QStringList &arguments, SimCommandLine *result, QString *error)
{
    QCommandLineParser parser;
    addOptions(parser);
    // parse() rather than process(), so the parser neither prints nor exits. Unknown options and
    // missing values come back through errorText().
    if (!parser.parse(arguments)) {
        *error = parser.errorText();
        return false;
    }
    // Starts from SimOptions defaults; each option below changes a field only when it is set.
    SimCommandLine line;
    line.helpRequested = parser.isSet(QStringLiteral("help"));
    if (!parser.positionalArguments().isEmpty()) {
        *error = QStringLiteral("unexpected argument \"%1\"").arg(parser.positionalArguments().first());
        return false;
    }
    SimOptions &options = line.options;
    // value() of an option that is not given is an empty string.
    line.linkPath = parser.value(QStringLiteral("link"));

    for (const CharOption &option : charOptions) {
        const QString name = QString::fromLatin1(option.name);
        if (!parser.isSet(name))
            continue;
        QString problem;
        // Writes the decoded bytes straight into the ProtocolChars member the row points at; the
        // problem text explains a bad escape.
        if (!unescapeText(parser.value(name), &(options.chars.*option.field), &problem)) {
            *error = QStringLiteral("--%1: %2").arg(name, problem);
            return false;
        }
    }
    if (parser.isSet(QStringLiteral("bootloader-version")))
        options.version = parser.value(QStringLiteral("bootloader-version")).toUtf8();
    // hasVersion stays true unless --no-version is given, whether or not --bootloader-version is
    // given.
    options.hasVersion = !parser.isSet(QStringLiteral("no-version"));
    options.startInBootloader = parser.isSet(QStringLiteral("in-bootloader"));

    if (parser.isSet(QStringLiteral("reset-after"))) {
        bool ok = false;
        const double seconds = parser.value(QStringLiteral("reset-after")).toDouble(&ok);
        // Accepts 0 to 1e6 seconds. The upper bound keeps seconds * 1000 (at most 1e9 ms) within
        // int. Without the option, the default of -1 stays.
        if (!ok || !std::isfinite(seconds) || seconds < 0 || seconds > 1e6) {
            *error = QStringLiteral("--reset-after: \"%1\" is not a number of seconds")
                         .arg(parser.value(QStringLiteral("reset-after")));
            return false;
        }
        // Rounds to the nearest millisecond: "2.5" gives 2500, and "0.0004" gives 0.
        options.resetAfterOpenMs = int(std::lround(seconds * 1000));
    }

    if (parser.isSet(QStringLiteral("byte-gap-ms"))) {
        bool ok = false;
        const double ms = parser.value(QStringLiteral("byte-gap-ms")).toDouble(&ok);
        // Accepts 0 to 60000 ms; the maximum becomes 6e7 µs, which fits in int.
        if (!ok || !std::isfinite(ms) || ms < 0 || ms > 60000) {
            *error = QStringLiteral("--byte-gap-ms: \"%1\" is not a time from 0 to 60000 ms")
                         .arg(parser.value(QStringLiteral("byte-gap-ms")));
            return false;
        }
        // Stored in microseconds, so fractions of a millisecond survive: "0.25" gives 250.
        options.answerByteGapUs = int(std::lround(ms * 1000));
    }

    // Pairs the two memory-size option names with their quint32 fields, so both share one
    // parse-and-check loop.
    const struct
    {
        const char *name;
        quint32 *field;
    } sizes[] = {{"flash-size", &options.flashSize}, {"eeprom-size", &options.eepromSize}};
    for (const auto &size : sizes) {
        const QString name = QString::fromLatin1(size.name);
        if (!parser.isSet(name))
            continue;
        // parseNumber also accepts hex here, so "0x8000" gives 32768.
        qint64 value = 0;
        // Bounded so that a full image still fits a byte array.
        if (!parseNumber(parser.value(name), 1, qint64(1) << 30, &value)) {
            *error = QStringLiteral("--%1: \"%2\" is not a size from 1 to 1073741824")
                         .arg(name, parser.value(name));
            return false;
        }
        *size.field = quint32(value);
    }

    for (const NumberOption &option : numberOptions()) {
        const QString name = QString::fromLatin1(option.name);
        if (!parser.isSet(name))
            continue;
        qint64 value = 0;
        // The error message quotes the row's own bounds, e.g. "from 1 to 2147483647" for
        // incomplete-ms.
        if (!parseNumber(parser.value(name), option.minimum, option.maximum, &value)) {
            *error = QStringLiteral("--%1: \"%2\" is not a whole number from %3 to %4")
                         .arg(name, parser.value(name))
                         .arg(option.minimum)
                         .arg(option.maximum);
            return false;
        }
        // The range check keeps value within the field's int range before the cast.
        option.field(options) = int(value);
    }

    options.output.flashPath = parser.value(QStringLiteral("flash-out"));
    options.output.eepromPath = parser.value(QStringLiteral("eeprom-out"));
    options.output.transcriptPath = parser.value(QStringLiteral("transcript"));
    // History is kept exactly when a transcript file is asked for.
    options.keepHistory = !options.output.transcriptPath.isEmpty();
    // Without --format, the Binary default from OutputOptions stays.
    if (parser.isSet(QStringLiteral("format"))) {
        const QString format = parser.value(QStringLiteral("format"));
        if (format == QLatin1String("bin")) {
            options.output.format = OutputOptions::ImageFormat::Binary;
        } else if (format == QLatin1String("hex")) {
            options.output.format = OutputOptions::ImageFormat::IntelHex;
        } else {
            *error = QStringLiteral("--format: \"%1\" is neither \"bin\" nor \"hex\"").arg(format);
            return false;
        }
    }

    *result = line;
    return true;
}

// Uses a separate parser carrying the application description and the same options from
// addOptions; helpText() returns the text without printing or exiting.
QString simHelpText()
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("A simulated microcontroller with a serial bootloader, on a pseudo-terminal.\n"
                       "Prints the device path, then answers the download program until SIGINT or "
                       "SIGTERM.\nSIGUSR1 resets the target (it enters its bootloader and sends the "
                       "active character);\nSIGUSR2 writes the image and transcript files now.\n"
                       "TEXT options take the escapes \\\\ \\r \\n \\t and \\xNN, and may be "
                       "empty or several characters long."));
    addOptions(parser);
    return parser.helpText();
}
