#include "cli/options/cli_help.h"

#include "station/exit_codes.h"
#include "cli/options/option_table.h"

namespace {

// An option's lines: its heading, then its text from the group's column on,
// or from the next line when the heading reaches that far; the later lines
// at TextColumn.
QString optionLines(const CliOptionRow &row, int firstColumn)
{
    const QString heading = QStringLiteral("  ") + row.heading();
    const QString indent(TextColumn, u' ');
    QString text = heading.size() < firstColumn ? heading.leftJustified(firstColumn - 1) + u' '
                                                : heading + u'\n' + indent;
    text += QString(row.help).replace(u'\n', u'\n' + indent);
    return text + u'\n';
}

QString groupLines(const OptionGroupText &group)
{
    QString text = group.helpHeading + QStringLiteral(":\n");
    for (const CliOptionRow &row : cliOptionTable()) {
        if (row.group == group.group)
            text += optionLines(row, group.firstColumn);
    }
    if (!group.helpAfter.isEmpty())
        text += group.helpAfter + u'\n';
    return text;
}

} // namespace

QString cliUsage()
{
    return QStringLiteral("Usage: tarnwick-cli [options] --flash FILE [--eeprom FILE]\n"
                          "Try 'tarnwick-cli --help' for more information.\n");
}

QString cliShortUsage()
{
    return QStringLiteral(
        "tarnwick-cli downloads firmware into a microcontroller through its serial bootloader.\n"
        "Usage: tarnwick-cli [options] --flash FILE [--eeprom FILE]\n"
        "  tarnwick-cli --port /dev/ttyUSB0 --flash app.hex     flash a board through its bootloader\n"
        "  tarnwick-cli --wait --port 1 --flash app.hex         the same, then reset the board\n"
        "  tarnwick-cli --list-ports                            which device is which Com number\n"
        "See tarnwick-cli --help for every option, man tarnwick-cli for the rest.\n");
}

QString cliHelp()
{
    QString text = QStringLiteral(
        "Usage: tarnwick-cli [options] --flash FILE [--eeprom FILE]\n"
        "       tarnwick-cli --monitor [--port N|PATH] [--monitor-baud RATE]\n"
        "       tarnwick-cli --list-ports\n"
        "\n"
        "Downloads firmware into a microcontroller through its resident serial\n"
        "bootloader: the same download as the Tarnwick window, with the same protocol,\n"
        "questions and messages. Each file is sent as text, line by line (Intel HEX\n"
        "records); the EEPROM file goes first when both are given.\n"
        "\n"
        "The run starts from the default settings, or from a settings file written by\n"
        "the window (--settings); every option given on the command line wins.\n");
    for (const OptionGroupText &group : cliOptionGroups())
        text += u'\n' + groupLines(group);
    text += QStringLiteral(
        "\n"
        "Status texts and a progress bar (lines done and remaining, percent, line rate,\n"
        "time left) go to standard error; the final message goes to standard output,\n"
        "failure messages to standard error. Ctrl-C, SIGTERM or SIGHUP cancels: the\n"
        "download stops before its next line, the port is closed and the file released\n"
        "(exit status 8); a second Ctrl-C quits at once. A status line that comes again\n"
        "and again is shown once, then with a count.\n"
        "\n");
    text += exitCodeTable();
    text += QStringLiteral(
        "\n"
        "Examples:\n"
        "  tarnwick-cli --port 1 --baud 19200 --flash app.hex\n"
        "  tarnwick-cli --port /dev/ttyUSB0 --eeprom data.eep --flash app.hex\n"
        "  tarnwick-cli --wait --port 2 --flash app.hex     (then reset the target)\n"
        "  tarnwick-cli --wait --reset dtr --port usb:1a86:7523 --baud 230400 \\\n"
        "      --flash app.hex\n"
        "  tarnwick-cli --port /dev/ttyUSB0 --baud 115200 --record-bytes 255 \\\n"
        "      --flash app.hex\n"
        "  tarnwick-cli --port /dev/ttyUSB0 --flash app.hex --monitor --monitor-baud 9600\n"
        "  tarnwick-cli --settings board.txt --on-error stop --quiet\n"
        "  tarnwick-cli -p /dev/ttyUSB0 -p /dev/ttyUSB1 --on-error stop \\\n"
        "      --log run.jsonl -f app.hex\n");
    return text;
}
