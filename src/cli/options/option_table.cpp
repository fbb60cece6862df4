/*
 * Builds the one table of tarnwick-cli's options, each row tying a long name, help text, group,
 * the commands that accept it and a reader that writes its values into CliOptions, together with
 * the group headings that --help and the manual page print. makeTable lays the rows out group by
 * group and splices in one row per protocol text taken from the settings table. cliOptionTable
 * builds that list once, on first use, and hands out a reference to it, so the pointers
 * findCliOption returns stay valid for the program's life. The row methods derive the --help
 * heading and the completion's values from a row's name and argument. After every reader has run,
 * checkOptionsTogether makes the checks that span several options and stops at the first error.
 */
#include "cli/options/option_table.h"

#include "app/setting_table.h"
#include "cli/options/cli_options.h"
#include "cli/options/monitor_options.h"
#include "cli/options/option_readers.h"
#include "cli/options/production_options.h"
#include "cli/options/serial_options.h"
#include "cli/options/station_options.h"

#include <algorithm>

namespace {

using C = CliCommand;
// The commands that send files to boards.
constexpr CommandSet Boards{C::Flash, C::Station};
// Those that open a port: the boards' and the monitor alone.
constexpr CommandSet Line{C::Flash, C::Station, C::Monitor};
// Those that take what a settings file holds: the files and the protocol.
constexpr CommandSet Written{C::Flash, C::Station, C::Settings};
// Those that show what the target sends.
constexpr CommandSet Watching{C::Flash, C::Monitor};
// The picks of the boards the history shows.
constexpr CommandSet Picking{C::History};
// The options that name a command in the flat form, which the command itself
// implies, and --version: no command takes them.
constexpr CommandSet FlatOnly{};

// Takes the long name from the settings table's row for the role, so an option that sets a saved
// setting is spelled the way that table spells it.
QString optionOf(SettingRole role)
{
    return settingRow(role).optionName();
}

// A reader that keeps the last value given in one place of the options.
template<typename Keep>
CliOptionRow::Reader lastValue(Keep keep)
{
    // Every occurrence's value arrives in the order given, and only the final one is passed on, so
    // "--reset dtr --reset rts" ends with rts. This relies on a value option's reader being given
    // at least one value. The keeper's returned text becomes the reader's error, empty for none.
    return [keep](const QStringList &values, CliOptions &options) { return keep(values.constLast(), options); };
}

// A switch: given is all there is to it.
template<typename Set>
CliOptionRow::Reader given(Set set)
{
    // The values are ignored, as a switch carries none, and the empty text returned means no
    // error. Naming a switch twice just sets the same field again.
    return [set](const QStringList &, CliOptions &options) {
        set(options);
        return QString();
    };
}

QString portHelp()
{
    // %1 becomes the highest Com number and %2 the default port's number from the default
    // settings, so the help text follows both values.
    return QStringLiteral("Com number 1 to %1 (also as \"Com 3\" or com3),\n"
                          "mapped to a device as in the window (see\n"
                          "tarnwick-cli ports), a device path such as\n"
                          "/dev/ttyUSB0, usb:VID:PID (an adapter by its\n"
                          "USB ids) or serial:NUMBER (by its serial number)\n"
                          "(default: Com %2)")
        .arg(ComPortCount)
        .arg(Settings::defaults().comPortNumber());
}

QString baudHelp()
{
    // The ten rates take two lines.
    const QString rates = QStringLiteral("one of ") + baudRateListText();
    // Cuts just past "19200, ", whose seven characters the + 7 skips. The first line then ends
    // with 19200 and its comma, trimmed() drops the space left before the line break, and the
    // second line starts with the rate after 19200.
    const qsizetype wrap = rates.indexOf(QStringLiteral("19200, ")) + 7;
    // The text appended starts with a comma and a line break, so the last listed rate gets its
    // comma and the rest of the sentence begins on a line of its own.
    return rates.left(wrap).trimmed() + u'\n' + rates.mid(wrap)
        + QStringLiteral(",\n"
                         "or any other rate the device takes (such as\n"
                         "230400 or 1000000; default: %1); always no\n"
                         "parity, 8 data bits, 1 stop bit, XON/XOFF")
              .arg(Settings::defaults().baudRate());
}

QStringList comNumbers()
{
    QStringList numbers;
    // Offered to the completion for --port: the strings "1" up to ComPortCount, one per Com
    // number, in rising order.
    for (int n = 1; n <= ComPortCount; ++n)
        numbers << QString::number(n);
    return numbers;
}

QStringList baudRates()
{
    // Splits the very text baudHelp shows at each ", ", so the completion for --baud and
    // --monitor-baud offers the same rates, in the same order, as the help lists.
    return baudRateListText().split(QStringLiteral(", "));
}

// The protocol texts, one option each, in the order the window shows them,
// with their meaning and default from the settings table.
QList<CliOptionRow> protocolRows()
{
    QList<CliOptionRow> rows;
    for (const SettingRow &setting : settingTable()) {
        // Rows of every other kind are skipped, so a setting becomes a protocol option only by
        // having the ProtocolText kind.
        if (setting.kind != SettingRow::Kind::ProtocolText)
            continue;
        // The role is copied into the reader's capture, so each reader still knows which protocol
        // text it fills when it is called after this loop has ended.
        const SettingRole role = setting.role;
        // The help reads as the setting's meaning followed by its default in quotes and brackets:
        // a meaning M with default text D gives M ("D"). Every such row takes TEXT and belongs to
        // the commands in Written.
        rows.append({
            .name = setting.optionName(),
            .shortName = {},
            .argument = QStringLiteral("TEXT"),
            .help = QString::fromLatin1(setting.meaning) + QStringLiteral(" (\"") + setting.defaultValueText()
                + QStringLiteral("\")"),
            .group = OptionGroup::Protocol,
            .commands = Written,
            .read = [role](const QStringList &values, CliOptions &options) {
                // Every value given is handed on together with the role; what happens with several
                // values is left to readProtocolOption.
                return readProtocolOption(role, values, options);
            },
        });
    }
    return rows;
}

QList<CliOptionRow> makeTable()
{
    using G = OptionGroup;
    // Rows are listed group by group in the order of OptionGroup, and they are read in this order
    // too, so a reader can count on the rows above it having run; moving a row can change what
    // later readers find. The port, baud rate, flash and EEPROM rows take their long names from
    // the settings table through optionOf. --port and --baud give the completion fixed lists, and
    // the FlatOnly rows belong to no command.
    QList<CliOptionRow> rows{
        {.name = optionOf(SettingRole::ComPortIndex), .shortName = u'p', .argument = QStringLiteral("N|PATH"),
         .help = portHelp(), .group = G::Connection, .commands = Line | Written, .read = readPortOption,
         .offered = comNumbers()},
        {.name = optionOf(SettingRole::BaudRateIndex), .shortName = u'b', .argument = QStringLiteral("RATE"),
         .help = baudHelp(), .group = G::Connection, .commands = Line | Written, .read = readBaudOption,
         .offered = baudRates()},
        {.name = QStringLiteral("wait"), .shortName = u'w', .argument = {},
         .help = QStringLiteral("wait for the bootloader: reset the target when asked\n"
                                "(default: command the running application to jump\n"
                                "into its bootloader)"),
         .group = G::Connection, .commands = Boards,
         .read = given([](CliOptions &o) { o.downloadMode = DownloadMode::Wait; })},
        {.name = QStringLiteral("list-ports"), .shortName = u'l', .argument = {},
         .help = QStringLiteral("print which device each Com number opens now, with\n"
                                "the USB adapters' names, ids and stable links, and\n"
                                "exit"),
         .group = G::Connection, .commands = FlatOnly, .read = given([](CliOptions &o) { o.listPorts = true; })},
        {.name = QStringLiteral("reset"), .shortName = {}, .argument = QStringLiteral("dtr|rts|dtr-inverted|rts-inverted"),
         .help = QStringLiteral("pulse that modem line right after opening the port,\n"
                                "to reset a target wired for it: asserted for the\n"
                                "pulse, or released for it (-inverted); a download\n"
                                "goes best with --wait then"),
         .group = G::Connection, .commands = Line,
         .read = lastValue([](const QString &value, CliOptions &o) { return readResetLine(value, o.serial); })},
        {.name = QStringLiteral("reset-ms"), .shortName = {}, .argument = QStringLiteral("MS"),
         .help = QStringLiteral("length of the reset pulse (default 100)"), .group = G::Connection, .commands = Line,
         .read = lastValue([](const QString &value, CliOptions &o) { return readResetMs(value, o.serial); })},
        {.name = QStringLiteral("verbose"), .shortName = u'v', .argument = {},
         .help = QStringLiteral("say what was done to the device: the device a name\n"
                                "led to, low latency, the adapter's latency timer,\n"
                                "the reset pulse"),
         .group = G::Connection, .commands = Line, .read = given([](CliOptions &o) { o.serial.verbose = true; })},

        {.name = optionOf(SettingRole::ApplicationFile), .shortName = u'f', .argument = QStringLiteral("FILE"),
         .help = QStringLiteral("the application (flash) file"), .group = G::Files, .commands = Written,
         .read = readFlashOption},
        {.name = optionOf(SettingRole::EepromFile), .shortName = u'e', .argument = QStringLiteral("FILE"),
         .help = QStringLiteral("the EEPROM file (needs bootloader version 1.3 or\nlater)"), .group = G::Files,
         .commands = Written,
         .read = readEepromOption},
        {.name = QStringLiteral("settings"), .shortName = u's', .argument = QStringLiteral("FILE"),
         .help = QStringLiteral("start from this settings file instead of the defaults"), .group = G::Files,
         .commands = Line | Written,
         .read = readSettingsOption},
        {.name = QStringLiteral("flash-address"), .shortName = {}, .argument = QStringLiteral("ADDR"),
         .help = QStringLiteral("the application file is a raw binary image: its\n"
                                "bytes go from byte address ADDR on (decimal, or 0x\n"
                                "and hex digits). Without it, a file that holds\n"
                                "bytes no text file holds is one, at address 0; ELF,\n"
                                "S-record and Intel HEX files are told by content"),
         .group = G::Files, .commands = Boards, .read = readFlashAddressOption},
        {.name = QStringLiteral("write-settings"), .shortName = {}, .argument = QStringLiteral("FILE"),
         .help = QStringLiteral("write the settings the options give (on top of the\n"
                                "defaults or --settings) to FILE, as the window\n"
                                "saves them, and exit without a download"),
         .group = G::Files, .commands = FlatOnly, .read = readWriteSettingsOption},
    };
    // The protocol rows go between the Files rows and the Questions rows, which keeps the whole
    // table in the groups' order.
    rows << protocolRows();
    // The remaining rows run from Questions to Output. --quick-end and --full-end-wait both write
    // quickEnd, and settleEndWait runs first in checkOptionsTogether. --json and --records also
    // belong to the history command, --monitor belongs only to flash, and --help belongs to every
    // command through CommandSet::all().
    rows << QList<CliOptionRow>{
        {.name = QStringLiteral("on-error"), .shortName = {}, .argument = QStringLiteral("continue|stop"),
         .help = QStringLiteral("answer them without asking. Without this option\n"
                                "they are asked as y/N on the terminal; with no\n"
                                "terminal the answer is stop."),
         .group = G::Questions, .commands = Boards, .read = readOnErrorOption},

        {.name = QStringLiteral("no-check"), .shortName = {}, .argument = {},
         .help = QStringLiteral("send the files unchecked. Without it every file is\n"
                                "read through and checked as Intel HEX before the\n"
                                "port is opened (records, checksums, an end record,\n"
                                "at most 32767 lines); a bad file ends with status 6\n"
                                "and nothing is sent"),
         .group = G::Station, .commands = Boards, .read = given([](CliOptions &o) { o.checkFiles = false; })},
        {.name = QStringLiteral("json"), .shortName = {}, .argument = {},
         .help = QStringLiteral("print one JSON object on standard output instead of\n"
                                "the final message (fields: see the manual)"),
         .group = G::Station, .commands = Boards | CommandSet{C::History},
         .read = given([](CliOptions &o) { o.json = true; })},
        {.name = QStringLiteral("log"), .shortName = {}, .argument = QStringLiteral("FILE"),
         .help = QStringLiteral("append the same object to FILE as one line for every\n"
                                "run (JSON Lines), one line per board"),
         .group = G::Station, .commands = Line, .read = readLogOption},
        {.name = QStringLiteral("trace"), .shortName = {}, .argument = QStringLiteral("FILE"),
         .help = QStringLiteral("write a time-stamped transcript of both directions\n"
                                "of the line to FILE (FILE.1, FILE.2, ... per port\n"
                                "with several ports)"),
         .group = G::Station, .commands = Line, .read = readTraceOption},
        {.name = QStringLiteral("timeout"), .shortName = {}, .argument = QStringLiteral("SECONDS"),
         .help = QStringLiteral("cancel the run when it has lasted this long, as\n"
                                "Ctrl-C would; exit status 9. The run ends within\n"
                                "about a second after, whatever it waits for"),
         .group = G::Station, .commands = Line, .read = readTimeoutOption},
        {.name = QStringLiteral("record-bytes"), .shortName = {}, .argument = QStringLiteral("N"),
         .help = QStringLiteral("re-block the files' data records into records of up\n"
                                "to N data bytes (1 to 255) before they are checked\n"
                                "and sent: data that follow each other merged,\n"
                                "longer records split, every other line kept in\n"
                                "place. Fewer, longer lines go faster; Tarnwick's\n"
                                "AVR bootloader takes 255, others may take only 16\n"
                                "or 32 (default: the records as the file has them)"),
         .group = G::Station, .commands = Boards, .read = readRecordBytesOption,
         .offered = {QStringLiteral("16"), QStringLiteral("32"), QStringLiteral("64"), QStringLiteral("128"),
                     QStringLiteral("255")}},
        {.name = QStringLiteral("quick-end"), .shortName = {}, .argument = {},
         .help = QStringLiteral("end the wait after the last line as soon as the\n"
                                "bootloader's end answer is in (the default)"),
         .group = G::Station, .commands = Boards, .read = given([](CliOptions &o) { o.quickEnd = true; })},
        {.name = QStringLiteral("full-end-wait"), .shortName = {}, .argument = {},
         .help = QStringLiteral("wait the full 2 to 3 s after the last line, as the\n"
                                "window does, whatever the bootloader answers: for\n"
                                "bootloaders that go on talking after their end\n"
                                "answer (the later of this and --quick-end counts)"),
         .group = G::Station, .commands = Boards, .read = given([](CliOptions &o) { o.quickEnd = false; })},

        {.name = QStringLiteral("monitor"), .shortName = {}, .argument = {},
         .help = QStringLiteral("after a download that succeeded, keep the port open\n"
                                "and show what the target sends (see below)"),
         .group = G::Monitor, .commands = CommandSet{C::Flash}, .read = given([](CliOptions &o) { o.monitor = true; })},
        {.name = QStringLiteral("monitor-baud"), .shortName = {}, .argument = QStringLiteral("RATE"),
         .help = QStringLiteral("the monitor's rate, any rate the device takes\n"
                                "(default: the download's rate)"),
         .group = G::Monitor, .commands = Watching, .read = readMonitorBaudOption, .offered = baudRates()},
        {.name = QStringLiteral("monitor-timestamps"), .shortName = {}, .argument = {},
         .help = QStringLiteral("start each line the target sends with the time of\n"
                                "day its first byte arrived, as [12:34:56.789]"),
         .group = G::Monitor, .commands = Watching, .read = given([](CliOptions &o) { o.monitorTimestamps = true; })},

        {.name = QStringLiteral("station"), .shortName = {}, .argument = {},
         .help = QStringLiteral("flash board after board at each --port, unattended,\n"
                                "until Ctrl-C: wait for a board, flash it, record it,\n"
                                "say PASS or FAIL, wait for it to go"),
         .group = G::Production, .commands = FlatOnly, .read = given([](CliOptions &o) { o.station = true; })},
        {.name = QStringLiteral("station-count"), .shortName = {}, .argument = QStringLiteral("N"),
         .help = QStringLiteral("end after N boards at each port"), .group = G::Production,
         .commands = CommandSet{C::Station}, .read = readStationCountOption},
        {.name = QStringLiteral("station-gap"), .shortName = {}, .argument = QStringLiteral("SECONDS"),
         .help = QStringLiteral("with --wait, for a fixture whose adapter stays\n"
                                "plugged in: a board has gone when its line has\n"
                                "been quiet this long (otherwise: when its device\n"
                                "has gone)"),
         .group = G::Production, .commands = CommandSet{C::Station}, .read = readStationGapOption},
        {.name = QStringLiteral("station-name"), .shortName = {}, .argument = QStringLiteral("NAME"),
         .help = QStringLiteral("the station in the boards' records (default: the\n"
                                "host name)"),
         .group = G::Production, .commands = Boards, .read = lastValue([](const QString &value, CliOptions &o) {
             // The name is kept as given, with no check of its text; only the last --station-name
             // counts, and no error is ever returned.
             o.stationName = value;
             return QString();
         })},
        {.name = QStringLiteral("operator"), .shortName = {}, .argument = QStringLiteral("NAME"),
         .help = QStringLiteral("who runs the station, in the boards' records"), .group = G::Production,
         .commands = Boards,
         .read = lastValue([](const QString &value, CliOptions &o) {
             // The operator's name is treated the same way: the last one given is kept unchecked,
             // and the reader always returns an empty text.
             o.operatorName = value;
             return QString();
         })},
        {.name = QStringLiteral("records"), .shortName = {}, .argument = QStringLiteral("URL"),
         .help = QStringLiteral("keep each board's record in this store: sqlite:PATH\n"
                                "for one station, or a postgresql:// URI for many\n"
                                "(default with --serial-at and --history: an SQLite\n"
                                "file in the data folder)"),
         .group = G::Production, .commands = Boards | CommandSet{C::History}, .read = readRecordsOption},
        {.name = QStringLiteral("serial-at"), .shortName = {}, .argument = QStringLiteral("MEMORY:ADDRESS"),
         .help = QStringLiteral("write each board's own serial number, the next of\n"
                                "the store's series, at this address of eeprom or\n"
                                "flash before the download"),
         .group = G::Production, .commands = Boards, .read = readSerialAtOption},
        {.name = QStringLiteral("serial-format"), .shortName = {}, .argument = QStringLiteral("FORMAT"),
         .help = QStringLiteral("u16le, u32le (default), u32be, u64le, ascii:N (N\n"
                                "decimal digits) or hex:N (N hex digits)"),
         .group = G::Production, .commands = Boards, .read = readSerialFormatOption,
         .offered = {QStringLiteral("u16le"), QStringLiteral("u32le"), QStringLiteral("u32be"), QStringLiteral("u64le"),
                     QStringLiteral("ascii:8"), QStringLiteral("hex:8")}},
        {.name = QStringLiteral("serial-start"), .shortName = {}, .argument = QStringLiteral("N"),
         .help = QStringLiteral("the first number of a new series (default 1); a\n"
                                "series never goes back"),
         .group = G::Production, .commands = Boards, .read = readSerialStartOption},
        {.name = QStringLiteral("history"), .shortName = {}, .argument = {},
         .help = QStringLiteral("show the boards the store holds and their yield,\n"
                                "and exit"),
         .group = G::Production, .commands = FlatOnly, .read = given([](CliOptions &o) { o.history = true; })},
        {.name = QStringLiteral("since"), .shortName = {}, .argument = QStringLiteral("DATE"),
         .help = QStringLiteral("boards flashed from then on"), .group = G::Production, .commands = Picking,
         .read = readSinceOption},
        {.name = QStringLiteral("firmware"), .shortName = {}, .argument = QStringLiteral("SHA256"),
         .help = QStringLiteral("boards that got a file whose SHA-256 starts so"),
         .group = G::Production, .commands = Picking, .read = readFirmwareOption},
        {.name = QStringLiteral("serial"), .shortName = {}, .argument = QStringLiteral("N"),
         .help = QStringLiteral("the board with this serial number"), .group = G::Production,
         .commands = Picking, .read = readSerialFilterOption},

        {.name = QStringLiteral("quiet"), .shortName = u'q', .argument = {},
         .help = QStringLiteral("no status lines and no progress bar"), .group = G::Output, .commands = Line,
         .read = given([](CliOptions &o) { o.quiet = true; })},
        {.name = QStringLiteral("help"), .shortName = u'h', .argument = {},
         .help = QStringLiteral("print this help and exit"), .group = G::Output, .commands = CommandSet::all(),
         .read = given([](CliOptions &o) { o.help = true; })},
        {.name = QStringLiteral("version"), .shortName = u'V', .argument = {},
         .help = QStringLiteral("print the version and exit"), .group = G::Output, .commands = FlatOnly,
         .read = given([](CliOptions &o) { o.version = true; })},
    };
    // The whole list is returned by value; in this file, cliOptionTable is its only caller and
    // keeps it in a static.
    return rows;
}

} // namespace

// The heading is assembled from parts. A short name, when it is not null, comes first as "-q, ".
// The long name follows with two dashes, and the argument follows after a space only for a value
// option. So the reset row is headed "--reset dtr|rts|dtr-inverted|rts-inverted" and the quiet row
// "-q, --quiet".
QString CliOptionRow::heading() const
{
    QString text;
    if (!shortName.isNull())
        text = u'-' + shortName + QStringLiteral(", ");
    text += QStringLiteral("--") + name;
    if (takesValue())
        text += u' ' + argument;
    return text;
}

QStringList CliOptionRow::offeredValues() const
{
    // A row's own list wins. Otherwise, an argument that contains bars and is all lower case names
    // its choices: "continue|stop" offers continue and stop. "N|PATH" is not lower case, so it
    // yields nothing from its argument, and "MEMORY:ADDRESS" has no bar at all.
    if (!offered.isEmpty())
        return offered;
    // Lower-case words between bars are the choices.
    if (argument.contains(u'|') && argument == argument.toLower())
        return argument.split(u'|');
    return {};
}

bool CliOptionRow::offersFiles() const
{
    // The words are matched anywhere in the argument, so --port's "N|PATH" is completed with file
    // names as well as with its Com numbers, just like FILE rows such as --flash, --log and
    // --write-settings.
    return argument.contains(QStringLiteral("FILE")) || argument.contains(QStringLiteral("PATH"));
}

const QList<CliOptionRow> &cliOptionTable()
{
    // A function-local static is initialized on the first call only, once even across threads, as
    // C++ guarantees, and it lives until the program ends. That keeps the returned reference and
    // any row pointer from findCliOption valid. The help texts read Settings::defaults() at that
    // first call.
    static const QList<CliOptionRow> table = makeTable();
    return table;
}

const CliOptionRow *findCliOption(const QString &name)
{
    const QList<CliOptionRow> &table = cliOptionTable();
    // A linear search by long name only, using QString's case-sensitive comparison: "json" finds
    // its row, but "JSON", "--json" and a short name such as "q" do not.
    const auto found = std::find_if(table.begin(), table.end(), [&name](const CliOptionRow &row) {
        return row.name == name;
    });
    // The first row of that name wins, and the pointer leads into the static table itself.
    return found == table.end() ? nullptr : &*found;
}

const QList<OptionGroupText> &cliOptionGroups()
{
    // There is one entry per OptionGroup, in the enum's order. Protocol and Questions start an
    // option's first line three columns past TextColumn. Only the Station and Monitor entries have
    // lines after their options, shown for the flash command and for the commands in Watching
    // respectively; every other entry leaves afterFor empty.
    static const QList<OptionGroupText> groups{
        {.group = OptionGroup::Connection, .manualHeading = "Connection", .helpHeading = QStringLiteral("Connection"),
         .firstColumn = TextColumn, .helpAfter = {}},
        {.group = OptionGroup::Files, .manualHeading = "Files",
         .helpHeading = QStringLiteral("Files (naming one or both ticks exactly those; otherwise the settings file's\n"
                                       "boxes apply; a name has two characters at least; an output may not be an\n"
                                       "input file)"),
         .firstColumn = TextColumn, .helpAfter = {}},
        {.group = OptionGroup::Protocol, .manualHeading = "Protocol",
         .helpHeading = QStringLiteral("Protocol (any text; an empty text matches any answer)"),
         .firstColumn = TextColumn + 3, .helpAfter = {}},
        {.group = OptionGroup::Questions, .manualHeading = "Questions",
         .helpHeading = QStringLiteral("Questions (checksum error, flash write error, no response after a line)"),
         .firstColumn = TextColumn + 3, .helpAfter = {}},
        {.group = OptionGroup::Station, .manualHeading = "Production stations and scripts",
         .helpHeading = QStringLiteral("Production stations and scripts"), .firstColumn = TextColumn,
         .helpAfter = QStringLiteral(
             "Several boards: give --port once per board. The same files go to every port\n"
             "at once, one download per port in a process of its own, with one progress\n"
             "line per board and a table of the outcomes at the end; --on-error is then\n"
             "required. The exit status is 0 when every board succeeded, otherwise that of\n"
             "the first board that failed, in the order the ports were given."),
         .afterFor = {C::Flash}},
        {.group = OptionGroup::Production, .manualHeading = "Production line",
         .helpHeading = QStringLiteral("Production line"), .firstColumn = TextColumn, .helpAfter = {}},
        {.group = OptionGroup::Monitor, .manualHeading = "Serial monitor",
         .helpHeading = QStringLiteral("Serial monitor"), .firstColumn = TextColumn,
         .helpAfter = QStringLiteral(
             "The monitor copies what the target sends to standard output as it arrives,\n"
             "without flow control, until Ctrl-C, --timeout or the device goes away; the\n"
             "exit status stays the download's (5 when the device went away). On a\n"
             "terminal, keys typed go to the target as typed and Ctrl-] or Ctrl-C quits;\n"
             "standard input is not read otherwise. Not with --json or several ports."),
         .afterFor = Watching},
        {.group = OptionGroup::Output, .manualHeading = "Output", .helpHeading = QStringLiteral("Output"),
         .firstColumn = TextColumn, .helpAfter = {}},
    };
    // Built once, like the option table, so the returned reference stays valid for the program's
    // life.
    return groups;
}

QString checkOptionsTogether(CliOptions &options)
{
    // settleEndWait runs first and unconditionally, even when a later check then fails.
    settleEndWait(options);
    // An error from the several-ports check returns at once, so the production and monitor checks
    // only ever see options that passed it.
    if (const QString error = checkSeveralPorts(options); !error.isEmpty())
        return error;
    // The production check's error likewise ends the checks before the monitor check runs.
    if (const QString error = checkProductionOptions(options); !error.isEmpty())
        return error;
    // The monitor check's text is returned as it is: empty when that check found nothing, which
    // means the options go together.
    return checkMonitorOptions(options);
}
