#include "cli/options/bash_completion.h"

#include "cli/options/option_table.h"

#include <QStringList>

namespace {

// "-p|--port": the names of an option as a pattern of bash's case.
QString namePattern(const CliOptionRow &row)
{
    QString pattern = QStringLiteral("--") + row.name;
    if (!row.shortName.isNull())
        pattern = u'-' + row.shortName + u'|' + pattern;
    return pattern;
}

QString offerWords(const QStringList &words)
{
    return QStringLiteral("mapfile -t COMPREPLY < <(compgen -W \"%1\" -- \"$cur\")").arg(words.join(u' '));
}

const char *const OfferFiles = "compopt -o filenames 2>/dev/null; mapfile -t COMPREPLY < <(compgen -f -- \"$cur\")";

// What the completion does for the value of an option.
QString valueAction(const CliOptionRow &row)
{
    const QStringList words = row.offeredValues();
    if (!words.isEmpty() && row.offersFiles()) {
        // The words while none or a number is begun, file names (a device
        // path) once another name is.
        return QStringLiteral("if [[ -z $cur || $cur == [0-9]* ]]; then %1; else %2; fi")
            .arg(offerWords(words), QLatin1String(OfferFiles));
    }
    if (row.offersFiles())
        return QLatin1String(OfferFiles);
    if (!words.isEmpty())
        return offerWords(words);
    return QStringLiteral(":"); // any text: nothing is offered
}

// "--flash -f --eeprom ...": the names of the options of the command, or of
// every option for the flat form.
QString optionNames(std::optional<CliCommand> command)
{
    QStringList names;
    for (const CliOptionRow &row : cliOptionTable()) {
        if (command && !row.commands.contains(*command))
            continue;
        names << QStringLiteral("--") + row.name;
        if (!row.shortName.isNull())
            names << u'-' + row.shortName;
    }
    return names.join(u' ');
}

// The arms of bash's case on the command: the names of its options.
QString commandArms()
{
    QString arms;
    for (const CliCommandRow &command : cliCommandTable())
        arms += QStringLiteral("            %1) names=\"%2\" ;;\n").arg(command.name, optionNames(command.command));
    return arms;
}

// The arms of bash's case on the word before the cursor: what an option's
// value is completed with.
QString valueArms()
{
    QString arms;
    for (const CliOptionRow &row : cliOptionTable()) {
        if (row.takesValue())
            arms += QStringLiteral("        %1)\n            %2\n            return 0\n            ;;\n")
                        .arg(namePattern(row), valueAction(row));
    }
    return arms;
}

} // namespace

QString bashCompletionScript()
{
    QStringList commands;
    for (const CliCommandRow &command : cliCommandTable())
        commands << command.name;
    return QStringLiteral(
               "# bash completion for tarnwick-cli                         -*- shell-script -*-\n"
               "#\n"
               "# Made from the program's tables of commands and options when it was\n"
               "# built: the commands as the first word, the options of the command\n"
               "# given (every option in the flat form, without one), and for an\n"
               "# option's value the file names, the choices or nothing, as that\n"
               "# option's row says.\n"
               "\n"
               "_tarnwick_cli()\n"
               "{\n"
               "    local cur prev names\n"
               "    cur=${COMP_WORDS[COMP_CWORD]}\n"
               "    prev=\"\"\n"
               "    [ \"$COMP_CWORD\" -gt 0 ] && prev=${COMP_WORDS[COMP_CWORD-1]}\n"
               "    COMPREPLY=()\n"
               "\n"
               "    # The value of the option before the cursor.\n"
               "    case $prev in\n"
               "%1"
               "    esac\n"
               "\n"
               "    # The first word: a command, or an option of the flat form.\n"
               "    if [ \"$COMP_CWORD\" -eq 1 ] && [[ $cur != -* ]]; then\n"
               "        mapfile -t COMPREPLY < <(compgen -W \"%2\" -- \"$cur\")\n"
               "        return 0\n"
               "    fi\n"
               "    # The options of the command given; every option in the flat form.\n"
               "    names=\"%3\"\n"
               "    if [ \"$COMP_CWORD\" -gt 1 ]; then\n"
               "        case ${COMP_WORDS[1]} in\n"
               "%4"
               "        esac\n"
               "    fi\n"
               "    if [[ $cur == -* ]]; then\n"
               "        mapfile -t COMPREPLY < <(compgen -W \"$names\" -- \"$cur\")\n"
               "    elif [ \"${COMP_WORDS[1]}\" = %6 ] && [ \"$COMP_CWORD\" -eq 2 ]; then\n"
               "        mapfile -t COMPREPLY < <(compgen -W \"%2\" -- \"$cur\")\n"
               "    elif [ \"${COMP_WORDS[1]}\" = %7 ]; then\n"
               "        # The file the settings go to.\n"
               "        %5\n"
               "    fi\n"
               "    return 0\n"
               "}\n"
               "\n"
               "complete -F _tarnwick_cli tarnwick-cli\n")
        .arg(valueArms(), commands.join(u' '), optionNames(std::nullopt), commandArms(), QLatin1String(OfferFiles),
             cliCommandRow(CliCommand::Help).name, cliCommandRow(CliCommand::Settings).name);
}
