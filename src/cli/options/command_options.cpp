// The command form of tarnwick-cli's command line, "tarnwick-cli COMMAND
// [options]": read by the same option table as the flat form, into the same
// options, so that a command does exactly what its flat form does.

#include "cli/options/cli_options.h"
#include "cli/options/command_table.h"
#include "cli/options/option_table.h"
#include "cli/options/table_parser.h"

namespace {

QString unexpectedArgument(const QString &word, bool takesFiles)
{
    if (takesFiles)
        return QStringLiteral("unexpected argument '%1'; files are named with --flash or --eeprom").arg(word);
    return QStringLiteral("unexpected argument '%1'").arg(word);
}

QString unknownCommand(const QString &word)
{
    // "app.hex", "build/app": a file named where a command was looked for,
    // as it always was with no option before it.
    if (word.contains(u'.') || word.contains(u'/'))
        return unexpectedArgument(word, true);
    return QStringLiteral("unknown command '%1'; the commands are %2").arg(word, cliCommandNames());
}

// The first option given that the command does not take; empty when none.
QString optionNotOfCommand(const TableParser &parser, const CliCommandRow &command)
{
    for (const CliOptions::Given &given : parser.givenOptions()) {
        if (!findCliOption(given.name)->commands.contains(command.command))
            return QStringLiteral("--%1 is not an option of %2 (tarnwick-cli %2 --help lists them)")
                .arg(given.name, command.name);
    }
    return {};
}

// What follows the options: the file the settings go to, the command whose
// help is asked for, or nothing. The option of the flat form the command
// stands for is set in implied.
QString readOperands(const QStringList &words, const CliCommandRow &command, CliOptions &options,
                     std::optional<TableParser::Implied> &implied)
{
    const qsizetype most = command.operand.isEmpty() ? 0 : 1;
    if (words.size() > most)
        return unexpectedArgument(words.at(most), command.command == CliCommand::Flash
                                                      || command.command == CliCommand::Station);
    if (command.command == CliCommand::Help) {
        options.help = true;
        if (words.isEmpty())
            return {};
        const CliCommandRow *topic = findCliCommand(words.constFirst());
        if (!topic)
            return unknownCommand(words.constFirst());
        options.helpTopic = topic->command;
        return {};
    }
    if (command.command == CliCommand::Settings && words.value(0).isEmpty())
        return QStringLiteral("name the file to write: tarnwick-cli settings [options] FILE");
    if (!command.flatOption.isEmpty())
        implied = TableParser::Implied{command.flatOption, words};
    return {};
}

// An error of the flat form's option that the command stands for, as the
// command says it: "--station: say how ..." is "say how ...".
QString inCommandWords(const QString &error, const CliCommandRow &command)
{
    const QString flat = QStringLiteral("--") + command.flatOption + QStringLiteral(": ");
    if (!command.flatOption.isEmpty() && error.startsWith(flat))
        return error.mid(flat.size());
    return error;
}

// What a command refuses before the checks the flat form makes too, where
// those would ask for what the command does not take: several ports are
// asked for --on-error, which the monitor has no use for.
QString commandChecks(const CliOptions &options)
{
    if (options.command == CliCommand::Monitor && options.ports.size() > 1)
        return QStringLiteral("the monitor watches one port: name only one --port");
    return {};
}

} // namespace

CliParseResult parseCommandArguments(const QStringList &arguments)
{
    CliParseResult result;
    const CliCommandRow *command = findCliCommand(arguments.value(1));
    if (!command) {
        result.unknownCommand = true;
        result.error = unknownCommand(arguments.value(1));
        return result;
    }
    CliOptions &options = result.options;
    options.command = command->command;
    QStringList rest = arguments;
    rest.removeAt(1);
    TableParser parser;
    if (!parser.parse(rest)) {
        result.error = parser.errorText();
        return result;
    }
    // The help is all that is done when it is asked for, whatever else the
    // line says.
    if (parser.isSet(QStringLiteral("help"))) {
        options.help = true;
        options.helpTopic = command->command;
        return result;
    }
    result.error = optionNotOfCommand(parser, *command);
    std::optional<TableParser::Implied> implied;
    if (result.error.isEmpty())
        result.error = readOperands(parser.positionalArguments(), *command, options, implied);
    if (!result.error.isEmpty() || options.help)
        return result;
    options.givenOptions = parser.givenOptions();
    if (implied)
        options.givenOptions.prepend({implied->name, implied->values.isEmpty()
                                                         ? std::nullopt
                                                         : std::optional<QString>(implied->values.constFirst())});
    result.error = parser.readRows(options, implied);
    if (result.error.isEmpty())
        result.error = commandChecks(options);
    if (result.error.isEmpty())
        result.error = checkOptionsTogether(options);
    result.error = inCommandWords(result.error, *command);
    return result;
}
