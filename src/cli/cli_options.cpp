#include "cli/cli_options.h"

#include "app/settings_file.h"
#include "cli/option_table.h"
#include "platform/failure.h"
#include "platform/file_name.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <algorithm>
#include <climits>
#include <unistd.h>

namespace {

// The options given, in order, each under its long name with its value:
// several boards pass them on to the download of each.
QList<CliOptions::Given> givenOptions(const QCommandLineParser &parser, const QList<QCommandLineOption> &every)
{
    QList<CliOptions::Given> given;
    QHash<QString, int> taken; // values taken so far, per option
    for (const QString &name : parser.optionNames()) {
        // The parser knows no other names than those of the table.
        const QCommandLineOption &option = *std::find_if(
            every.begin(), every.end(), [&name](const QCommandLineOption &known) { return known.names().contains(name); });
        const QString key = option.names().constLast();
        CliOptions::Given entry{key, std::nullopt};
        if (!option.valueName().isEmpty())
            entry.value = parser.values(option).value(taken[key]++);
        given.append(entry);
    }
    return given;
}

} // namespace

std::optional<Settings> settingsOfRun(const CliOptions &options)
{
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
    return options.serial.customBaudRate ? *options.serial.customBaudRate : baudRateEntry(settings.baudRateIndex);
}

QString absoluteName(const QString &name)
{
    if (name.isEmpty() || name.startsWith(u'/'))
        return name.isEmpty() ? name : QDir::cleanPath(name);
    // The folder's own bytes: QDir::currentPath() would turn a byte that is
    // not UTF-8 into U+FFFD and name another file.
    char folder[PATH_MAX];
    if (::getcwd(folder, sizeof folder) == nullptr)
        return QDir::cleanPath(QFileInfo(name).absoluteFilePath());
    return QDir::cleanPath(fileNameFromBytes(folder) + u'/' + name);
}

Settings CliOptions::applyTo(Settings base) const
{
    if (comPortIndex)
        base.comPortIndex = *comPortIndex;
    if (baudRateIndex)
        base.baudRateIndex = *baudRateIndex;
    else if (serial.customBaudRate)
        base.baudRateIndex = -1; // the run writes no rate; the port keeps the custom one
    if (flashFile || eepromFile) {
        base.flashCheck = flashFile ? 1 : 0;
        base.eepromCheck = eepromFile ? 1 : 0;
    }
    if (flashFile)
        base.applicationFile = *flashFile;
    if (eepromFile)
        base.eepromFile = *eepromFile;
    for (const auto &[role, text] : protocolFields)
        base.setText(role, text);
    return base;
}

CliParseResult parseCliArguments(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QList<CliOptionRow> &table = cliOptionTable();
    QList<QCommandLineOption> every;
    for (const CliOptionRow &row : table) {
        QStringList names{row.name};
        if (!row.shortName.isNull())
            names.prepend(QString(row.shortName));
        every << QCommandLineOption(names, QString(), row.argument);
    }
    parser.addOptions(every);

    CliParseResult result;
    CliOptions &options = result.options;
    if (!parser.parse(arguments)) {
        result.error = parser.errorText();
        return result;
    }
    options.givenOptions = givenOptions(parser, every);
    if (!parser.positionalArguments().isEmpty()) {
        result.error = QStringLiteral("unexpected argument '%1'; files are named with --flash or --eeprom")
                           .arg(parser.positionalArguments().constFirst());
        return result;
    }
    for (qsizetype i = 0; i < table.size(); ++i) {
        if (!parser.isSet(every.at(i)))
            continue;
        result.error = table.at(i).read(parser.values(every.at(i)), options);
        if (!result.error.isEmpty())
            return result;
    }
    result.error = checkOptionsTogether(options);
    return result;
}
