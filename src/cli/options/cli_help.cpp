#include "cli/options/cli_help.h"

#include "station/exit_codes.h"
#include "cli/options/option_table.h"

#include <algorithm>

namespace {

// Every line of the help fits a terminal of this many columns.
constexpr int HelpWidth = 80;
// Where the list of commands starts their texts.
constexpr int CommandColumn = 12;

// text as lines of at most width columns, broken between words; a word
// longer than that stands alone. A text that fits stays as it is.
QStringList wrapped(const QString &text, int width)
{
    if (text.size() <= width)
        return {text};
    QStringList lines;
    QString line;
    for (const QString &word : text.split(u' ', Qt::SkipEmptyParts)) {
        if (!line.isEmpty() && line.size() + 1 + word.size() > width) {
            lines << line;
            line.clear();
        }
        line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
    }
    if (!line.isEmpty())
        lines << line;
    return lines;
}

// heading, then text from firstColumn on, or from the next line when the
// heading reaches that far; its later lines from column.
QString hangingLines(const QString &heading, const QString &text, int firstColumn, int column)
{
    const QString indent(column, u' ');
    QString lines = heading.size() < firstColumn ? heading.leftJustified(firstColumn - 1) + u' '
                                                 : heading + u'\n' + indent;
    int width = HelpWidth - (heading.size() < firstColumn ? firstColumn : column);
    bool first = true;
    // The texts break their lines where they read best; a line that would
    // still pass the edge is broken between its words.
    for (const QString &part : text.split(u'\n')) {
        for (const QString &line : wrapped(part, width)) {
            lines += (first ? QString() : u'\n' + indent) + line;
            first = false;
            width = HelpWidth - column;
        }
    }
    return lines + u'\n';
}

// An option's lines: its heading, then its text from the group's column on,
// or from the next line when the heading reaches that far; the later lines
// at TextColumn.
QString optionLines(const CliOptionRow &row, int firstColumn)
{
    return hangingLines(QStringLiteral("  ") + row.heading(), row.help, firstColumn, TextColumn);
}

// A group of a command's help: its heading, the command's options of it and
// what follows them; empty when the command takes none of them.
QString groupLines(const OptionGroupText &group, CliCommand command)
{
    QString options;
    for (const CliOptionRow &row : cliOptionTable()) {
        if (row.group == group.group && row.commands.contains(command))
            options += optionLines(row, group.firstColumn);
    }
    if (options.isEmpty())
        return {};
    QString text = group.helpHeading + QStringLiteral(":\n") + options;
    if (!group.helpAfter.isEmpty() && group.afterFor.contains(command))
        text += group.helpAfter + u'\n';
    return text;
}

// "Usage: tarnwick-cli flash [options] --flash FILE [--eeprom FILE]".
QString usageLine(const CliCommandRow &command)
{
    return QStringLiteral("Usage: tarnwick-cli %1 %2").arg(command.name, command.usage).trimmed() + u'\n';
}

QString paragraph(const QString &text)
{
    return wrapped(text, HelpWidth - 1).join(u'\n') + u'\n';
}

QString commandList()
{
    QString text = QStringLiteral("Commands:\n");
    for (const CliCommandRow &command : cliCommandTable())
        text += hangingLines(QStringLiteral("  ") + command.name, command.summary, CommandColumn, CommandColumn);
    return text;
}

// The options every command takes.
QString commonOptions()
{
    QString text = QStringLiteral("Options of every command:\n");
    for (const CliOptionRow &row : cliOptionTable()) {
        if (row.commands == CommandSet::all())
            text += optionLines(row, TextColumn);
    }
    return text;
}

// The options of the flat form alone: those that stand for a command, and
// those no command takes.
QString flatOptions()
{
    QString text = QStringLiteral(
        "The flat form, options without a command, works as it always did: it takes\n"
        "the options of every command, and these of its own:\n");
    const QList<CliCommandRow> &commands = cliCommandTable();
    for (const CliOptionRow &row : cliOptionTable()) {
        const auto stands = std::find_if(commands.begin(), commands.end(), [&row](const CliCommandRow &command) {
            return command.flatOption == row.name;
        });
        if (stands != commands.end()) {
            const QString note = stands->flatNote.isEmpty() ? QString() : u' ' + stands->flatNote;
            text += hangingLines(QStringLiteral("  ") + row.heading(),
                                 QStringLiteral("as the %1 command%2").arg(stands->name, note), TextColumn, TextColumn);
        } else if (row.commands.isEmpty()) {
            text += optionLines(row, TextColumn);
        }
    }
    return text;
}

QString examples()
{
    return QStringLiteral(
        "Examples:\n"
        "  tarnwick-cli flash --port 1 --baud 19200 --flash app.hex\n"
        "  tarnwick-cli flash --port /dev/ttyUSB0 --eeprom data.eep --flash app.hex\n"
        "  tarnwick-cli flash --wait --port 2 --flash app.hex   (then reset the target)\n"
        "  tarnwick-cli flash --wait --reset dtr --port usb:1a86:7523 --baud 230400 \\\n"
        "      --flash app.hex\n"
        "  tarnwick-cli flash --port /dev/ttyUSB0 --baud 115200 --record-bytes 255 \\\n"
        "      --flash app.hex\n"
        "  tarnwick-cli flash --port /dev/ttyUSB0 --flash app.hex --monitor\n"
        "  tarnwick-cli flash -p /dev/ttyUSB0 -p /dev/ttyUSB1 --on-error stop \\\n"
        "      --log run.jsonl -f app.hex\n"
        "  tarnwick-cli monitor --port /dev/ttyUSB0 --baud 9600\n"
        "  tarnwick-cli station --port usb:0403:6001 --on-error stop --flash app.hex\n"
        "  tarnwick-cli history --since 2026-12-08\n"
        "  tarnwick-cli settings --port 2 --baud 115200 --flash app.hex board.txt\n"
        "  tarnwick-cli --port 1 --flash app.hex             (the flat form)\n");
}

} // namespace

QString cliUsage()
{
    return QStringLiteral("Usage: tarnwick-cli [options] --flash FILE [--eeprom FILE]\n"
                          "Try 'tarnwick-cli --help' for more information.\n");
}

QString cliCommandUsage(std::optional<CliCommand> command)
{
    if (!command)
        return QStringLiteral("Usage: tarnwick-cli COMMAND [options]\n"
                              "The commands: %1\n"
                              "Try 'tarnwick-cli --help' for more information.\n")
            .arg(cliCommandNames());
    const CliCommandRow &row = cliCommandRow(*command);
    return usageLine(row) + QStringLiteral("Try 'tarnwick-cli %1 --help' for more information.\n").arg(row.name);
}

QString cliShortUsage()
{
    return QStringLiteral(
        "tarnwick-cli downloads firmware into a microcontroller through its serial bootloader.\n"
        "Usage: tarnwick-cli COMMAND [options]\n"
        "  tarnwick-cli flash --port /dev/ttyUSB0 --flash app.hex   flash a board through its bootloader\n"
        "  tarnwick-cli flash --wait --port 1 --flash app.hex       the same, then reset the board\n"
        "  tarnwick-cli ports                                       which device is which Com number\n"
        "See tarnwick-cli --help for the commands, man tarnwick-cli for the rest.\n");
}

QString cliHelp()
{
    QString text = QStringLiteral(
        "Usage: tarnwick-cli COMMAND [options]\n"
        "       tarnwick-cli [options] --flash FILE [--eeprom FILE]   (the flat form)\n"
        "\n"
        "Downloads firmware into a microcontroller through its resident serial\n"
        "bootloader: the same download as the Tarnwick window, with the same protocol,\n"
        "questions and messages. Each file is sent as text, line by line (Intel HEX\n"
        "records); the EEPROM file goes first when both are given.\n"
        "\n"
        "The run starts from the default settings, or from a settings file written by\n"
        "the window (--settings); every option given on the command line wins.\n"
        "\n");
    text += commandList() + u'\n' + commonOptions() + u'\n' + flatOptions() + u'\n';
    text += QStringLiteral(
        "'tarnwick-cli COMMAND --help' or 'tarnwick-cli help COMMAND' lists the options\n"
        "of a command; man tarnwick-cli tells the rest.\n"
        "\n");
    return text + exitCodeTable() + u'\n' + examples();
}

QString cliCommandHelp(CliCommand command)
{
    const CliCommandRow &row = cliCommandRow(command);
    QString text = usageLine(row) + u'\n' + paragraph(row.about);
    for (const OptionGroupText &group : cliOptionGroups()) {
        if (const QString lines = groupLines(group, command); !lines.isEmpty())
            text += u'\n' + lines;
    }
    if (command != CliCommand::Flash)
        return text;
    text += QStringLiteral(
        "\n"
        "Status texts and a progress bar (lines done and remaining, percent, line rate,\n"
        "time left) go to standard error; the final message goes to standard output,\n"
        "failure messages to standard error. Ctrl-C, SIGTERM or SIGHUP cancels: the\n"
        "download stops before its next line, the port is closed and the file released\n"
        "(exit status 8); a second Ctrl-C quits at once. A status line that comes again\n"
        "and again is shown once, then with a count.\n"
        "\n");
    return text + exitCodeTable();
}
