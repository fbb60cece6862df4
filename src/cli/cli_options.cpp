/*
 * Turns tarnwick-cli's arguments into CliOptions with QCommandLineParser, and builds the --help
 * text, both with option names taken from the settings table. parseCliArguments checks the values
 * in a fixed order and returns at the first error, so the options may be left partly filled.
 * parsePort, parseBaud and parseOnError each return an empty string on success, or else the
 * message to show. settingsOfRun and CliOptions::applyTo then lay the given options over the
 * defaults or a settings file, so any option on the command line wins.
 */
#include "cli/cli_options.h"

#include "app/app_info.h"
#include "app/setting_table.h"
#include "app/settings_file.h"
#include "cli/decimal_text.h"
#include "cli/exit_codes.h"
#include "cli/station_options.h"
#include "platform/failure.h"
#include "platform/file_name.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <algorithm>
#include <climits>
#include <unistd.h>

namespace {

// The option of a setting, as the settings table names it.
QString optionOf(SettingRole role)
{
    return settingRow(role).optionName();
}

// The protocol fields, one option each, in the order the window shows them.
QList<const SettingRow *> protocolRows()
{
    QList<const SettingRow *> rows;
    for (const SettingRow &row : settingTable()) {
        // Only ProtocolText rows, kept in the table's order, which is also the order in which the
        // help lists them and the parser registers them.
        if (row.kind == SettingRow::Kind::ProtocolText)
            rows.append(&row);
    }
    return rows;
}

// The help's lines for the protocol options, each with its default.
QString protocolHelp()
{
    QString lines;
    for (const SettingRow *row : protocolRows()) {
        // The option and its value name are padded to 28 columns so that every meaning starts in
        // the same column, followed by the row's default in quotes.
        lines += QStringLiteral("  --%1 TEXT").arg(row->optionName()).leftJustified(28) + u' '
            + QString::fromLatin1(row->meaning) + QStringLiteral(" (\"") + row->defaultValueText()
            + QStringLiteral("\")\n");
    }
    return lines;
}

QString baudRateList()
{
    QStringList rates;
    // Joined in the table's order; cliHelp breaks this text into two lines after its "19200, "
    // entry.
    for (int i = 0; i < BaudRateCount; ++i)
        rates << QString::number(baudRateEntry(i));
    return rates.join(QStringLiteral(", "));
}

// "-1", "+1", "1.5", "0x3": meant as a number, not as a file of that name.
bool looksNumeric(const QString &text)
{
    // Matches signed integers, numbers with a decimal point or comma, and hex. A bare decimal
    // matches too, which is why parsePort tests isDecimal before this.
    static const QRegularExpression number(QStringLiteral("^[+-]?([0-9]+([.,][0-9]*)?|[.,][0-9]+|0[xX][0-9a-fA-F]+)$"));
    return number.match(text).hasMatch();
}

QString parsePort(const QString &value, CliOptions &options)
{
    // Values such as "-1", "1.5" or "0x3" are refused here instead of being opened as a device of
    // that name.
    if (!value.isEmpty() && !isDecimal(value) && looksNumeric(value))
        return QStringLiteral("--%1 %2: a Com number is 1 to %3; a device is named by its path")
            .arg(optionOf(SettingRole::ComPortIndex), value)
            .arg(ComPortCount);
    if (value.isEmpty())
        return QStringLiteral("--%1 needs a Com number (1 to %2) or a device path")
            .arg(optionOf(SettingRole::ComPortIndex))
            .arg(ComPortCount);
    // "Com 3" or "com3", as the window and --list-ports name the port.
    static const QRegularExpression comName(QStringLiteral("^com ?([0-9]+)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch com = comName.match(value);
    // "Com 3", "com3" and a bare "3" all arrive here; the stored index is zero-based, so Com 3 is
    // kept as 2.
    if (com.hasMatch() || isDecimal(value)) {
        const QString digits = com.hasMatch() ? com.captured(1) : value;
        bool ok = false;
        const int number = digits.toInt(&ok);
        // A false ok also covers digit strings too long for an int, so these are reported as out
        // of range as well.
        if (!ok || number < 1 || number > ComPortCount)
            return QStringLiteral("--%1 %2: a Com number is 1 to %3")
                .arg(optionOf(SettingRole::ComPortIndex), value)
                .arg(ComPortCount);
        options.comPortIndex = number - 1;
        options.portDevice.clear();
        return {};
    }
    // A selector clears any device path. comPortIndex is set to 0, not left unset, so applyTo
    // still writes Com 1 into the settings.
    if (PortSelector::looksLikeOne(value)) {
        QString error;
        options.serial.portSelector = PortSelector::parse(value, &error);
        // The serial numbers there are, this program's --list-ports shows.
        if (!options.serial.portSelector && value.startsWith(QLatin1String("serial:")))
            error += QStringLiteral(" (see --list-ports)");
        if (!options.serial.portSelector)
            return QStringLiteral("--%1 %2").arg(optionOf(SettingRole::ComPortIndex), error);
        options.portDevice.clear();
        options.comPortIndex = 0;
        return {};
    }
    // Anything else is kept as a device path exactly as given; nothing here checks that it exists.
    options.portDevice = value;
    options.comPortIndex = 0;
    return {};
}

// A settings file holds a Com number, and a device or adapter given instead
// would come back as Com 1. The comN link in the settings folder makes the
// device a Com number.
QString deviceNotInASettingsFile(const QString &value, bool isPath)
{
    // The suggested link is always com1 in the settings folder, whichever value was given.
    const QString link = QDir(AppInfo::settingsFolder()).filePath(QStringLiteral("com1"));
    // A device path is shown made absolute inside the ln -s command; an adapter selector has no
    // path, so the user is pointed to its by-id name instead.
    const QString how = isPath
        ? QStringLiteral("to keep this device as Com 1, link it in the settings folder (ln -s %1 %2) and give --%3 1")
              .arg(QFileInfo(value).absoluteFilePath(), link, optionOf(SettingRole::ComPortIndex))
        : QStringLiteral("to keep this adapter as Com 1, link its /dev/serial/by-id/ name (--list-ports shows it) "
                         "in the settings folder as %1 and give --%2 1")
              .arg(link, optionOf(SettingRole::ComPortIndex));
    return QStringLiteral("--write-settings: a settings file holds a Com number (1 to %1), not %2; %3")
        .arg(ComPortCount)
        .arg(value, how);
}

QString parseBaud(const QString &value, CliOptions &options)
{
    for (int i = 0; i < BaudRateCount; ++i) {
        // The match is on the exact text, so a listed rate written differently, such as with a
        // leading zero, falls through to the custom-rate parser.
        if (value == QString::number(baudRateEntry(i))) {
            options.baudRateIndex = i;
            return {};
        }
    }
    // Rates beyond the window's list: real adapters run at 230400 to
    // 1000000 and more.
    options.baudRateIndex.reset();
    return parseCustomBaudRate(optionOf(SettingRole::BaudRateIndex), value, options.serial);
}

QString parseOnError(const QString &value, CliOptions &options)
{
    if (value == QLatin1String("continue"))
        options.onError = CliOptions::OnError::Continue;
    else if (value == QLatin1String("stop"))
        options.onError = CliOptions::OnError::Stop;
    else
        return QStringLiteral("--on-error %1: say continue or stop").arg(value);
    return {};
}

// The options given, in order, each with its value.
QList<CliOptions::Given> givenOptions(const QCommandLineParser &parser, const QList<QCommandLineOption> &every)
{
    QList<CliOptions::Given> given;
    QHash<QString, int> taken; // values taken so far, per option (under its last name)
    // Each name the parser found gives one entry, in order. The per-key count hands each
    // occurrence the next of that option's values, so "-p 1 -p 2" yields port 1 and then port 2.
    for (const QString &name : parser.optionNames()) {
        const auto known = std::find_if(every.begin(), every.end(),
                                        [&name](const QCommandLineOption &option) { return option.names().contains(name); });
        // An option missing from the list is passed on under the name given,
        // its values taken in order; only mixing its short and long names
        // would mix up their values.
        const QString key = known != every.end() ? known->names().constLast() : name;
        const QStringList values = known != every.end() ? parser.values(*known) : parser.values(name);
        // A known option counts as taking a value when it has a value name. An unknown one counts
        // as valued when the parser holds any values for it.
        const bool valued = known != every.end() ? !known->valueName().isEmpty() : !values.isEmpty();
        CliOptions::Given entry{key, std::nullopt};
        if (valued)
            entry.value = values.value(taken[key]++);
        given.append(entry);
    }
    return given;
}

} // namespace

std::optional<Settings> settingsOfRun(const CliOptions &options)
{
    // Without a settings file the run starts from the defaults. A file that cannot be read (a
    // thrown Failure) gives nullopt, which the caller has to report.
    if (options.settingsFile.isEmpty())
        return options.applyTo(Settings::defaults());
    try {
        return options.applyTo(readSettingsFile(options.settingsFile));
    } catch (const Failure &) {
        return std::nullopt;
    }
}

int baudRateOfRun(const CliOptions &options, const Settings &settings)
{
    // A custom rate from --baud comes before the settings' list index.
    return options.serial.customBaudRate ? *options.serial.customBaudRate : baudRateEntry(settings.baudRateIndex);
}

QString absoluteName(const QString &name)
{
    // An empty name stays empty. An absolute name is only cleaned, so "/a/./b" becomes "/a/b".
    if (name.isEmpty() || name.startsWith(u'/'))
        return name.isEmpty() ? name : QDir::cleanPath(name);
    // The folder's own bytes: QDir::currentPath() would turn a byte that is
    // not UTF-8 into U+FFFD and name another file.
    char folder[PATH_MAX];
    // If getcwd fails, for example on a path longer than PATH_MAX, Qt's own absolute path is used
    // instead.
    if (::getcwd(folder, sizeof folder) == nullptr)
        return QDir::cleanPath(QFileInfo(name).absoluteFilePath());
    return QDir::cleanPath(fileNameFromBytes(folder) + u'/' + name);
}

Settings CliOptions::applyTo(Settings base) const
{
    // Only the fields that were given overwrite the base; anything left unset keeps the file's or
    // the defaults' value.
    if (comPortIndex)
        base.comPortIndex = *comPortIndex;
    if (baudRateIndex)
        base.baudRateIndex = *baudRateIndex;
    // Naming either file ticks exactly the named ones: --flash alone gives flashCheck 1 and
    // eepromCheck 0. Naming neither leaves both boxes as they are in the base.
    if (flashFile || eepromFile) {
        base.flashCheck = flashFile ? 1 : 0;
        base.eepromCheck = eepromFile ? 1 : 0;
    }
    if (flashFile)
        base.applicationFile = *flashFile;
    if (eepromFile)
        base.eepromFile = *eepromFile;
    // Protocol texts are applied in the table's order; an empty text is stored as given.
    for (const auto &[role, text] : protocolFields)
        base.setText(role, text);
    return base;
}

CliParseResult parseCliArguments(const QStringList &arguments)
{
    QCommandLineParser parser;
    // In this mode "-settings" is read as "--settings", so grouped short flags such as "-qw" are
    // not split into -q and -w.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const auto valued = [](const QStringList &names, const QString &valueName) {
        return QCommandLineOption(names, QString(), valueName);
    };
    const QCommandLineOption port =
        valued({QStringLiteral("p"), optionOf(SettingRole::ComPortIndex)}, QStringLiteral("N|PATH"));
    const QCommandLineOption baud =
        valued({QStringLiteral("b"), optionOf(SettingRole::BaudRateIndex)}, QStringLiteral("RATE"));
    const QCommandLineOption flash =
        valued({QStringLiteral("f"), optionOf(SettingRole::ApplicationFile)}, QStringLiteral("FILE"));
    const QCommandLineOption eeprom =
        valued({QStringLiteral("e"), optionOf(SettingRole::EepromFile)}, QStringLiteral("FILE"));
    const QCommandLineOption settings =
        valued({QStringLiteral("s"), QStringLiteral("settings")}, QStringLiteral("FILE"));
    const QCommandLineOption writeSettings = valued({QStringLiteral("write-settings")}, QStringLiteral("FILE"));
    const QCommandLineOption onError = valued({QStringLiteral("on-error")}, QStringLiteral("continue|stop"));
    const QCommandLineOption wait(QStringList{QStringLiteral("w"), QStringLiteral("wait")});
    const QCommandLineOption listPorts(QStringList{QStringLiteral("l"), QStringLiteral("list-ports")});
    const QCommandLineOption quiet(QStringList{QStringLiteral("q"), QStringLiteral("quiet")});
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringList{QStringLiteral("V"), QStringLiteral("version")});
    parser.addOptions(
        {port, baud, flash, eeprom, settings, writeSettings, onError, wait, listPorts, quiet, help, version});
    // Station and serial options are registered on the same parser, so parse() below accepts them
    // together with the main options.
    const StationOptions station = addStationOptions(parser);
    addSerialOptions(parser);
    const QList<const SettingRow *> protocolFields = protocolRows();
    QList<QCommandLineOption> protocol;
    for (const SettingRow *row : protocolFields) {
        protocol << valued({row->optionName()}, QStringLiteral("TEXT"));
        parser.addOption(protocol.back());
    }

    CliParseResult result;
    CliOptions &options = result.options;
    // An unknown option or a missing value ends the parse here, with nothing but the error set.
    if (!parser.parse(arguments)) {
        result.error = parser.errorText();
        return result;
    }
    // The options listed here are named by their last name in givenOptions. Serial options are not
    // listed, so they are passed on under the name they were given.
    QList<QCommandLineOption> everyOption{port, baud, flash, eeprom, settings, writeSettings, onError,
                                          wait, listPorts, quiet, help, version};
    everyOption << station.all() << protocol;
    options.givenOptions = givenOptions(parser, everyOption);
    if (!parser.positionalArguments().isEmpty()) {
        result.error = QStringLiteral("unexpected argument '%1'; files are named with --flash or --eeprom")
                           .arg(parser.positionalArguments().constFirst());
        return result;
    }

    options.help = parser.isSet(help);
    options.version = parser.isSet(version);
    options.listPorts = parser.isSet(listPorts);
    options.quiet = parser.isSet(quiet);
    options.downloadMode = parser.isSet(wait) ? DownloadMode::Wait : DownloadMode::Jump;
    // Only the last --port fills the single-port fields here; the check at 997 still tests every
    // value given.
    if (parser.isSet(port))
        result.error = parsePort(parser.values(port).constLast(), options);
    // Each later check runs only while no error has been found, so only the first error is
    // reported.
    if (result.error.isEmpty() && parser.isSet(baud))
        result.error = parseBaud(parser.value(baud), options);
    if (result.error.isEmpty())
        result.error = parseSerialOptions(parser, options.serial);
    if (result.error.isEmpty() && parser.isSet(onError))
        result.error = parseOnError(parser.value(onError), options);
    if (!result.error.isEmpty())
        return result;
    if (parser.isSet(settings)) {
        options.settingsFile = parser.value(settings);
        if (options.settingsFile.isEmpty()) {
            result.error = QStringLiteral("--settings needs a file name");
            return result;
        }
    }
    if (parser.isSet(writeSettings)) {
        options.writeSettingsFile = parser.value(writeSettings);
        if (options.writeSettingsFile.isEmpty()) {
            result.error = QStringLiteral("--write-settings needs a file name");
            return result;
        }
        // A settings file stores only an index into the rate list, so a custom rate cannot be
        // saved.
        if (options.serial.customBaudRate) {
            result.error = QStringLiteral("--write-settings: a settings file holds only the rates %1").arg(baudRateList());
            return result;
        }
        if (!options.portDevice.isEmpty() || options.serial.portSelector) {
            // The last --port value is the one parsePort stored, so it is the one the message
            // names.
            result.error = deviceNotInASettingsFile(parser.values(port).constLast(), !options.portDevice.isEmpty());
            return result;
        }
    }
    // As in the window, a name shorter than two characters names no file.
    for (const QCommandLineOption *file : {&flash, &eeprom}) {
        // The check runs on the text as typed, before it is made absolute.
        if (parser.isSet(*file) && !namesAFile(parser.value(*file))) {
            result.error = QStringLiteral("--%1 %2: a file name has at least two characters")
                               .arg(file->names().constLast(), parser.value(*file));
            return result;
        }
    }
    // Stored absolute and cleaned, from the process's current folder at parse time.
    if (parser.isSet(flash))
        options.flashFile = absoluteName(parser.value(flash));
    if (parser.isSet(eeprom))
        options.eepromFile = absoluteName(parser.value(eeprom));
    if (parser.isSet(port)) {
        const QStringList ports = parser.values(port);
        for (const QString &value : ports) {
            // Each value is parsed into a throwaway CliOptions only to check it, and the first bad
            // one ends the parse. options.ports keeps the raw texts.
            CliOptions one;
            result.error = parsePort(value, one);
            if (!result.error.isEmpty())
                return result;
        }
        options.ports = ports;
    }
    // Records whether --on-error was given, since onError itself has a value either way.
    options.onErrorGiven = parser.isSet(onError);
    result.error = readStationOptions(parser, station, options);
    if (!result.error.isEmpty())
        return result;
    // protocol and protocolFields were filled in the same loop, so index i names the same row in
    // both.
    for (qsizetype i = 0; i < protocolFields.size(); ++i) {
        const QCommandLineOption &option = protocol.at(i);
        if (parser.isSet(option))
            options.protocolFields.append({protocolFields.at(i)->role, parser.value(option)});
    }
    return result;
}

QString cliUsage()
{
    return QStringLiteral("Usage: tarnwick-cli [options] --flash FILE [--eeprom FILE]\n"
                          "Try 'tarnwick-cli --help' for more information.\n");
}

QString cliHelp()
{
    const Settings defaults = Settings::defaults();
    QString text = QStringLiteral(
        "Usage: tarnwick-cli [options] --flash FILE [--eeprom FILE]\n"
        "       tarnwick-cli --list-ports\n"
        "\n"
        "Downloads firmware into a microcontroller through its resident serial\n"
        "bootloader: the same download as the Tarnwick window, with the same protocol,\n"
        "questions and messages. Each file is sent as text, line by line (Intel HEX\n"
        "records); the EEPROM file goes first when both are given.\n"
        "\n"
        "The run starts from the default settings, or from a settings file written by\n"
        "the window (--settings); every option given on the command line wins.\n"
        "\n"
        "Connection:\n"
        "  -p, --port N|PATH       Com number 1 to 8 (also as \"Com 3\" or com3),\n"
        "                          mapped to a device as in the window (see the\n"
        "                          list of --list-ports), a device path such\n"
        "                          as /dev/ttyUSB0, usb:VID:PID (an adapter by its\n"
        "                          USB ids) or serial:NUMBER (by its serial number)\n"
        "                          (default: Com %1)\n"
        "  -b, --baud RATE         %2,\n"
        "                          or any other rate the device takes (such as\n"
        "                          230400 or 1000000; default: %3); always no\n"
        "                          parity, 8 data bits, 1 stop bit, XON/XOFF\n"
        "  -w, --wait              wait for the bootloader: reset the target when asked\n"
        "                          (default: command the running application to jump\n"
        "                          into its bootloader)\n"
        "  -l, --list-ports        print which device each Com number opens now, with\n"
        "                          the USB adapters' names, ids and stable links, and exit\n"
        "%6"
        "\n"
        "Files (naming one or both ticks exactly those; otherwise the settings file's\n"
        "boxes apply; a name has two characters at least; an output may not be an\n"
        "input file):\n"
        "  -f, --flash FILE        the application (flash) file\n"
        "  -e, --eeprom FILE       the EEPROM file (needs bootloader version 1.3 or later)\n"
        "  -s, --settings FILE     start from this settings file instead of the defaults\n"
        "  --write-settings FILE   write the settings the options give (on top of the\n"
        "                          defaults or --settings) to FILE, as the window\n"
        "                          saves them, and exit without a download\n"
        "\n"
        "Protocol (any text; an empty text matches any answer):\n"
        "%4"
        "\n"
        "Questions (checksum error, flash write error, no response after a line):\n"
        "  --on-error continue|stop   answer them without asking. Without this option\n"
        "                          they are asked as y/N on the terminal; with no\n"
        "                          terminal the answer is stop.\n"
        "\n"
        "%5"
        "\n"
        "Output:\n"
        "  -q, --quiet             no status lines and no progress bar\n"
        "  -h, --help              print this help and exit\n"
        "  -V, --version           print the version and exit\n"
        "\n"
        "Status texts and a progress bar (lines done and remaining, percent, line rate,\n"
        "time left) go to standard error; the final message goes to standard output,\n"
        "failure messages to standard error. Ctrl-C, SIGTERM or SIGHUP cancels: the\n"
        "download stops before its next line, the port is closed and the file released\n"
        "(exit status 8); a second Ctrl-C quits at once. A status line that comes again and\n"
        "again is shown once, then with a count.\n"
        "\n");
    // One pass, so that a "%" in a default cannot be taken for a placeholder.
    // The ten rates take two lines of the help.
    const QString rates = QStringLiteral("one of ") + baudRateList();
    // wrap is the index just past "19200, " (seven characters), so the first line ends with
    // "19200," once trimmed and the rest of the list continues on an indented line.
    const qsizetype wrap = rates.indexOf(QStringLiteral("19200, ")) + 7;
    const QString wrappedRates = rates.left(wrap).trimmed() + QStringLiteral("\n                          ") + rates.mid(wrap);
    // One multi-argument arg() fills %1 to %6 in order. %6, the serial options' help, sits in the
    // Connection group even though it comes last here.
    text = text.arg(QString::number(defaults.comPortIndex + 1), wrappedRates,
                    QString::number(baudRateEntry(defaults.baudRateIndex)), protocolHelp(), stationHelp(),
                    serialOptionsHelp());
    // The exit-status table comes after the six placeholders are filled, so a "%" in it is never
    // read as a placeholder.
    text += exitCodeTable();
    text += QStringLiteral(
        "\n"
        "Examples:\n"
        "  tarnwick-cli --port 1 --baud 19200 --flash app.hex\n"
        "  tarnwick-cli --port /dev/ttyUSB0 --eeprom data.eep --flash app.hex\n"
        "  tarnwick-cli --wait --port 2 --flash app.hex     (then reset the target)\n"
        "  tarnwick-cli --wait --reset dtr --port usb:1a86:7523 --baud 230400 --flash app.hex\n"
        "  tarnwick-cli --settings board.txt --on-error stop --quiet\n"
        "  tarnwick-cli -p /dev/ttyUSB0 -p /dev/ttyUSB1 --on-error stop --log run.jsonl -f app.hex\n");
    return text;
}
