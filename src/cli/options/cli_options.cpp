/*
 * Reads the command line into CliOptions for both the flat form and the command form.
 * parseCliArguments hands the command form to parseCommandArguments. Otherwise a TableParser
 * splits the arguments, readRows passes each option's values to its reader, and
 * checkOptionsTogether runs last. Each read*Option gets every value given for its option and keeps
 * the last one. CliOptions::applyTo then lays the options over a base Settings, which is how the
 * settings file, or the defaults, and the command line combine into one run.
 */
#include "cli/options/cli_options.h"

#include "app/app_info.h"
#include "app/setting_table.h"
#include "app/settings_file.h"
#include "cli/console/decimal_text.h"
#include "cli/options/option_readers.h"
#include "cli/options/option_table.h"
#include "cli/options/table_parser.h"
#include "platform/failure.h"
#include "platform/file_name.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <climits>
#include <unistd.h>

namespace {

// The option of a setting, as the settings table names it.
QString optionOf(SettingRole role)
{
    return settingRow(role).optionName();
}

QString baudRateList()
{
    QStringList rates;
    for (const int rate : baudRates())
        rates << QString::number(rate);
    return rates.join(QStringLiteral(", "));
}

// "-1", "+1", "1.5", "0x3": meant as a number, not as a file of that name.
bool looksNumeric(const QString &text)
{
    // Signed integers, decimals with a point or a comma, and hex numbers. It is only used to turn
    // down numbers that are not plain Com numbers, such as "+1", "1.5" or "0x3".
    static const QRegularExpression number(QStringLiteral("^[+-]?([0-9]+([.,][0-9]*)?|[.,][0-9]+|0[xX][0-9a-fA-F]+)$"));
    return number.match(text).hasMatch();
}

QString parsePort(const QString &value, CliOptions &options)
{
    // A value isDecimal rejects but the pattern matches, such as "-1", is refused here rather than
    // being opened as a device of that name.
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
    // "Com 3", "com3" and "3" all come here. "com 0" gives 0 and is refused, and so is a digit run
    // too long for toInt, because ok stays false.
    if (com.hasMatch() || isDecimal(value)) {
        const QString digits = com.hasMatch() ? com.captured(1) : value;
        bool ok = false;
        const int number = digits.toInt(&ok);
        if (!ok || number < 1 || number > ComPortCount)
            return QStringLiteral("--%1 %2: a Com number is 1 to %3")
                .arg(optionOf(SettingRole::ComPortIndex), value)
                .arg(ComPortCount);
        // A Com number and a device path exclude each other; whichever port is read last clears
        // the other.
        options.comPortNumber = number;
        options.portDevice.clear();
        return {};
    }
    // An adapter selector clears both the Com number and the device path. A selector that fails to
    // parse leaves portSelector empty and returns its error.
    if (PortSelector::looksLikeOne(value)) {
        QString error;
        options.serial.portSelector = PortSelector::parse(value, &error);
        // The serial numbers there are, this program's --list-ports shows.
        if (!options.serial.portSelector && value.startsWith(QLatin1String("serial:")))
            error += QStringLiteral(" (see --list-ports)");
        if (!options.serial.portSelector)
            return QStringLiteral("--%1 %2").arg(optionOf(SettingRole::ComPortIndex), error);
        options.portDevice.clear();
        options.comPortNumber.reset();
        return {};
    }
    // Whatever is neither a Com number nor a selector is taken as a device path.
    options.portDevice = value;
    options.comPortNumber.reset();
    return {};
}

// A settings file holds a Com number, and a device or adapter given instead
// would come back as Com 1. The comN link in the settings folder makes the
// device a Com number.
QString deviceNotInASettingsFile(const QString &value, bool isPath)
{
    const QString link = QDir(AppInfo::settingsFolder()).filePath(QStringLiteral("com1"));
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
    // Matched as text, so "9600" is a listed rate, but "09600" goes on to parseCustomBaudRate.
    for (const int rate : baudRates()) {
        if (value == QString::number(rate)) {
            options.listedBaudRate = rate;
            return {};
        }
    }
    // Rates beyond the window's list: real adapters run at 230400 to
    // 1000000 and more.
    options.listedBaudRate.reset();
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

// As in the window, a name shorter than two characters names no file.
QString readFileName(SettingRole role, const QString &value, std::optional<QString> &file)
{
    if (!namesAFile(value))
        return QStringLiteral("--%1 %2: a file name has at least two characters").arg(optionOf(role), value);
    file = absoluteName(value);
    return {};
}

} // namespace

int baudRateOfRun(const CliOptions &options, const Settings &settings)
{
    return options.serial.customBaudRate ? *options.serial.customBaudRate : settings.baudRate();
}

QString absoluteName(const QString &name)
{
    // An empty name stays empty; an absolute one is only cleaned, so "/tmp//a/../b.hex" becomes
    // "/tmp/b.hex".
    if (name.isEmpty() || name.startsWith(u'/'))
        return name.isEmpty() ? name : QDir::cleanPath(name);
    // The folder's own bytes: QDir::currentPath() would turn a byte that is
    // not UTF-8 into U+FFFD and name another file.
    char folder[PATH_MAX];
    // getcwd fails when the folder's path does not fit PATH_MAX or the folder is gone; QFileInfo's
    // own lookup then takes over.
    if (::getcwd(folder, sizeof folder) == nullptr)
        return QDir::cleanPath(QFileInfo(name).absoluteFilePath());
    return QDir::cleanPath(fileNameFromBytes(folder) + u'/' + name);
}

Settings CliOptions::applyTo(Settings base) const
{
    if (comPortNumber)
        base.setComPortNumber(*comPortNumber);
    if (listedBaudRate)
        base.setBaudRate(*listedBaudRate);
    // The checks change only when a file is given: --flash alone clears eepromCheck, so an EEPROM
    // file named in the settings is not sent as well.
    if (flashFile || eepromFile) {
        base.flashCheck = flashFile ? 1 : 0;
        base.eepromCheck = eepromFile ? 1 : 0;
    }
    if (flashFile)
        base.applicationFile = *flashFile;
    if (eepromFile)
        base.eepromFile = *eepromFile;
    // Applied in the order given, so a later value for the same role overwrites an earlier one.
    for (const auto &[role, text] : protocolFields)
        base.setText(role, text);
    // Done after the file options, so the monitor clears both checks even when --flash or --eeprom
    // was given.
    if (command == CliCommand::Monitor) {
        base.flashCheck = 0;
        base.eepromCheck = 0;
    }
    return base;
}

CliParseResult parseCliArguments(const QStringList &arguments)
{
    // arguments.at(0) is the program. A first argument that does not start with '-', such as
    // "flash", selects the command form.
    if (arguments.size() > 1 && !arguments.at(1).startsWith(u'-'))
        return parseCommandArguments(arguments);
    CliParseResult result;
    CliOptions &options = result.options;
    TableParser parser;
    if (!parser.parse(arguments)) {
        result.error = parser.errorText();
        return result;
    }
    options.givenOptions = parser.givenOptions();
    if (!parser.positionalArguments().isEmpty()) {
        result.error = QStringLiteral("unexpected argument '%1'; files are named with --flash or --eeprom")
                           .arg(parser.positionalArguments().constFirst());
        return result;
    }
    result.error = parser.readRows(options);
    // The options are checked together only once every row has been read without an error.
    if (result.error.isEmpty())
        result.error = checkOptionsTogether(options);
    return result;
}

QString baudRateListText()
{
    return baudRateList();
}

QString readPortOption(const QStringList &values, CliOptions &options)
{
    // The last value is parsed into options; each value is then parsed into a throwaway
    // CliOptions, so every port is checked. In "-p /dev/ttyUSB0 -p 0", the "0" fails on the first
    // call.
    const QString error = parsePort(values.constLast(), options);
    if (!error.isEmpty())
        return error;
    for (const QString &value : values) {
        CliOptions one;
        const QString oneError = parsePort(value, one);
        if (!oneError.isEmpty())
            return oneError;
    }
    options.ports = values;
    return {};
}

QString readBaudOption(const QStringList &values, CliOptions &options)
{
    return parseBaud(values.constLast(), options);
}

QString readOnErrorOption(const QStringList &values, CliOptions &options)
{
    // Marked as given even when the value is then refused.
    options.onErrorGiven = true;
    return parseOnError(values.constLast(), options);
}

QString readNamedFile(const QString &option, const QStringList &values, QString &file)
{
    file = values.constLast();
    if (file.isEmpty())
        return QStringLiteral("--%1 needs a file name").arg(option);
    return {};
}

QString readSettingsOption(const QStringList &values, CliOptions &options)
{
    return readNamedFile(QStringLiteral("settings"), values, options.settingsFile);
}

QString readWriteSettingsOption(const QStringList &values, CliOptions &options)
{
    if (QString error = readNamedFile(QStringLiteral("write-settings"), values, options.writeSettingsFile);
        !error.isEmpty())
        return error;
    // These checks see the rate and port already read into options: a custom rate, a device path
    // or an adapter selector cannot go into a settings file.
    if (options.serial.customBaudRate)
        return QStringLiteral("--write-settings: a settings file holds only the rates %1").arg(baudRateList());
    // options.ports.constLast() is the port whose parse set portDevice or portSelector.
    if (!options.portDevice.isEmpty() || options.serial.portSelector)
        return deviceNotInASettingsFile(options.ports.constLast(), !options.portDevice.isEmpty());
    return {};
}

QString readFlashOption(const QStringList &values, CliOptions &options)
{
    return readFileName(SettingRole::ApplicationFile, values.constLast(), options.flashFile);
}

QString readEepromOption(const QStringList &values, CliOptions &options)
{
    return readFileName(SettingRole::EepromFile, values.constLast(), options.eepromFile);
}

QString readProtocolOption(SettingRole role, const QStringList &values, CliOptions &options)
{
    // One entry per option, holding only its last value.
    options.protocolFields.append({role, values.constLast()});
    return {};
}
