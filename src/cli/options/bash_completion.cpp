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

} // namespace

QString bashCompletionScript()
{
    QString arms;
    QStringList names;
    for (const CliOptionRow &row : cliOptionTable()) {
        names << QStringLiteral("--") + row.name;
        if (!row.shortName.isNull())
            names << u'-' + row.shortName;
        if (row.takesValue())
            arms += QStringLiteral("        %1)\n            %2\n            return 0\n            ;;\n")
                        .arg(namePattern(row), valueAction(row));
    }
    return QStringLiteral(
               "# bash completion for tarnwick-cli                         -*- shell-script -*-\n"
               "#\n"
               "# Made from the program's table of options when it was built: every\n"
               "# option it takes, and for an option's value the file names, the\n"
               "# choices or nothing, as that option's row says.\n"
               "\n"
               "_tarnwick_cli()\n"
               "{\n"
               "    local cur prev\n"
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
               "    if [[ $cur == -* ]]; then\n"
               "        mapfile -t COMPREPLY < <(compgen -W \"%2\" -- \"$cur\")\n"
               "    fi\n"
               "    return 0\n"
               "}\n"
               "\n"
               "complete -F _tarnwick_cli tarnwick-cli\n")
        .arg(arms, names.join(u' '));
}
