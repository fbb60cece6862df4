/*
 * Holds the one table of tarnwick-cli's commands and the lookups on it: by enumerator, by name,
 * the list of names and the error prefix. The table is built once, on first use, and every lookup
 * returns references or pointers into that same static list, so they stay valid for the whole run.
 * Its rows follow the order of CliCommand, which is the order --help and cliCommandNames list
 * them. The command form's parser reads flatOption and operand from these rows to decide which
 * flat option a command implies and how many words may follow its options.
 */
#include "cli/options/command_table.h"

#include <algorithm>

namespace {

// Each of the seven enumerators has exactly one row, which cliCommandRow relies on. Help stays
// last: CommandSet::all() sets every bit up to Help's, so a command placed after it would fall
// outside all().
QList<CliCommandRow> makeTable()
{
    using C = CliCommand;
    return {
        {.command = C::Flash, .name = QStringLiteral("flash"),
         .usage = QStringLiteral("[options] --flash FILE [--eeprom FILE]"),
         .summary = QStringLiteral("download firmware into a board, or into several at once"),
         .about = QStringLiteral(
             "Downloads the files into the board at --port through its resident serial bootloader: the same "
             "download as the Tarnwick window, with the same protocol, questions and messages. Each file is sent "
             "as text, line by line (Intel HEX records); the EEPROM file goes first when both are given. With "
             "--port given once per board the same files go to several boards at once; with --monitor the port "
             "stays open afterwards to show what the target sends."),
         .flatOption = {}, .flatNote = {}, .operand = {}},
        {.command = C::Station, .name = QStringLiteral("station"),
         .usage = QStringLiteral("[options] --on-error continue|stop --port N|PATH..."),
         .summary = QStringLiteral("flash board after board at each port, unattended"),
         .about = QStringLiteral(
             "Flashes board after board at each --port, unattended, until Ctrl-C or --station-count: waits for a "
             "board, flashes it, keeps its record, says PASS or FAIL and waits for it to go."),
         .flatOption = QStringLiteral("station"), .flatNote = {}, .operand = {}},
        {.command = C::Monitor, .name = QStringLiteral("monitor"), .usage = QStringLiteral("[options]"),
         .summary = QStringLiteral("show what the target sends, without a download"),
         .about = QStringLiteral(
             "Opens the port and shows what the target sends, with no handshake and nothing sent (whatever files "
             "a --settings file names)."),
         .flatOption = QStringLiteral("monitor"),
         .flatNote = QStringLiteral("with no file to send;\nwith one, flash --monitor"),
         .operand = {}},
        {.command = C::History, .name = QStringLiteral("history"), .usage = QStringLiteral("[options]"),
         .summary = QStringLiteral("show the boards the record store holds and their yield"),
         .about = QStringLiteral(
             "Shows the boards the record store holds, each with its outcome, then the yield of each firmware at "
             "each station and the commonest failures; --since, --firmware and --serial pick the boards."),
         .flatOption = QStringLiteral("history"), .flatNote = {}, .operand = {}},
        {.command = C::Ports, .name = QStringLiteral("ports"), .usage = {},
         .summary = QStringLiteral("print which device each Com number opens now"),
         .about = QStringLiteral(
             "Prints which device each Com number opens now, with the USB adapters' names, ids (as --port usb: "
             "takes them), serial numbers (as --port serial: takes them) and stable links."),
         .flatOption = QStringLiteral("list-ports"), .flatNote = {}, .operand = {}},
        {.command = C::Settings, .name = QStringLiteral("settings"), .usage = QStringLiteral("[options] FILE"),
         .summary = QStringLiteral("write the settings the options give to a settings file"),
         .about = QStringLiteral(
             "Writes the settings the options give, on top of the defaults or of --settings, to FILE as the "
             "window saves them; nothing is downloaded and no port is opened. FILE may be the --settings file "
             "itself: it is read whole before it is replaced."),
         .flatOption = QStringLiteral("write-settings"), .flatNote = {}, .operand = QStringLiteral("FILE")},
        {.command = C::Help, .name = QStringLiteral("help"), .usage = QStringLiteral("[COMMAND]"),
         .summary = QStringLiteral("print the help of a command"),
         .about = QStringLiteral("Prints the help of COMMAND, or without one the list of commands."),
         .flatOption = {}, .flatNote = {}, .operand = QStringLiteral("[COMMAND]")},
    };
}

} // namespace

const QList<CliCommandRow> &cliCommandTable()
{
    // A function-local static, built on the first call and shared by every later one, so no lookup
    // copies the table.
    static const QList<CliCommandRow> table = makeTable();
    return table;
}

const CliCommandRow &cliCommandRow(CliCommand command)
{
    const QList<CliCommandRow> &table = cliCommandTable();
    // The match is dereferenced without a check against end(), which holds because every
    // CliCommand has a row.
    return *std::find_if(table.begin(), table.end(), [command](const CliCommandRow &row) {
        return row.command == command;
    });
}

const CliCommandRow *findCliCommand(const QString &name)
{
    const QList<CliCommandRow> &table = cliCommandTable();
    // The comparison is exact and case-sensitive: "Flash" or "flash " finds nothing.
    const auto found = std::find_if(table.begin(), table.end(), [&name](const CliCommandRow &row) {
        return row.name == name;
    });
    // nullptr is how callers learn a word is no command; parseCommandArguments then reports it as
    // an unknown command.
    return found == table.end() ? nullptr : &*found;
}

QString cliCommandNames()
{
    QStringList names;
    for (const CliCommandRow &row : cliCommandTable())
        names << row.name;
    // Yields "flash, station, monitor, history, ports, settings, help", the list the
    // unknown-command error quotes.
    return names.join(QStringLiteral(", "));
}

QString cliErrorPrefix(std::optional<CliCommand> command)
{
    // The flat form has no command, so its errors carry only the program name.
    if (!command)
        return QStringLiteral("tarnwick-cli: ");
    // For CliCommand::Settings this gives "tarnwick-cli settings: ".
    return QStringLiteral("tarnwick-cli %1: ").arg(cliCommandRow(*command).name);
}
