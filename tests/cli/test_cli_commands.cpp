// tarnwick-cli's command form, "tarnwick-cli COMMAND [options]", as the
// parser reads it: each command takes the options its rows name and implies
// the flat form's option it stands for, reads into the same options as the
// flat form, and words its errors for the command.

#include "app/setting_table.h"
#include "cli/options/cli_help.h"
#include "cli/options/cli_options.h"
#include "cli/options/command_table.h"
#include "cli/options/option_table.h"
#include "cli/options/output_clash.h"
#include "cli/options/flash_job_of.h"
#include "cli/options/port_choice_of.h"
#include "cli/station/board_job_of.h"
#include "station/job_codec.h"

#include <QProcess>
#include <QTest>

namespace {

// The program's name goes first, where argv[0] would be, so the parser gets the line as a shell
// would give it. QProcess::splitCommand splits on spaces and keeps double-quoted words whole.
QStringList command(const QString &line)
{
    return QStringList{QStringLiteral("tarnwick-cli")} + QProcess::splitCommand(line);
}

// What the parse gave, field by field, for two parses to be compared: the
// settings of the run and the files it sends, what each mode and output asks
// for, the options given in order and the job the first board of a station
// is handed. The command itself is left out, and so is the option the flat form
// names it by, which the command form counts as given first.
QStringList described(const CliOptions &options, const QString &flatOption)
{
    QStringList fields;
    // Both parses start from the same defaults, so any difference in the setting fields comes from
    // the options alone. The history, monitor and station fields below are read from the options
    // directly.
    const Settings settings = options.applyTo(Settings::defaults());
    for (const SettingRow &row : settingTable()) {
        // The boxes count where they name a file; the monitor command
        // clears them all.
        if (row.kind != SettingRow::Kind::CheckState)
            fields << QStringLiteral("setting %1: %2").arg(QString::fromLatin1(row.name), settings.text(row.role));
    }
    // The files the settings would send are listed with their memory as a number. This is where
    // the monitor command's cleared boxes show up, since the check-state settings are left out
    // above.
    for (const FileToSend &file : filesToSend(settings))
        fields << QStringLiteral("sends %1 %2").arg(int(file.memory)).arg(file.path);
    // Each optional is written as -1 when absent. For example, a line without --timeout gives
    // "timeout: -1", so a value given on one form only still makes the fields differ.
    fields << QStringLiteral("ports: ") + options.ports.join(u' ')
           << QStringLiteral("device: ") + options.portDevice
           << QStringLiteral("modes: station %1 history %2 list-ports %3 monitor %4 help %5 version %6")
                  .arg(options.station).arg(options.history).arg(options.listPorts).arg(options.monitor)
                  .arg(options.help).arg(options.version)
           << QStringLiteral("write-settings: ") + options.writeSettingsFile
           << QStringLiteral("settings: ") + options.settingsFile
           << QStringLiteral("on-error: %1 given %2").arg(int(options.onError)).arg(options.onErrorGiven)
           << QStringLiteral("mode: %1").arg(int(options.downloadMode))
           << QStringLiteral("json %1 log %2 trace %3").arg(options.json).arg(options.logFile, options.traceFile)
           << QStringLiteral("timeout: %1").arg(options.timeoutSeconds.value_or(-1))
           << QStringLiteral("record bytes: %1").arg(options.recordBytes.value_or(-1))
           << QStringLiteral("quick end %1 check %2").arg(options.quickEnd).arg(options.checkFiles)
           << QStringLiteral("station count %1 gap %2 name %3 operator %4")
                  .arg(options.stationCount.value_or(-1))
                  .arg(options.stationGapSeconds.value_or(-1))
                  .arg(options.stationName, options.operatorName)
           << QStringLiteral("records: %1").arg(options.records ? options.records->path : QStringLiteral("-"))
           << QStringLiteral("since %1 firmware %2 serial %3")
                  .arg(options.historySince ? options.historySince->toString(Qt::ISODate) : QStringLiteral("-"),
                       options.historyFirmware)
                  .arg(options.historySerial.value_or(-1))
           << QStringLiteral("monitor baud %1 stamps %2")
                  .arg(options.monitorBaud.value_or(-1))
                  .arg(options.monitorTimestamps)
           << QStringLiteral("reset %1 verbose %2").arg(int(options.serial.reset)).arg(options.serial.verbose);
    // The options given are kept in the order they came, and the lists are compared place by
    // place. Two lines that give the same options in different orders therefore do not read alike.
    for (const CliOptions::Given &given : options.givenOptions) {
        if (given.name != flatOption)
            fields << QStringLiteral("given --%1 %2").arg(given.name, given.value.value_or(QStringLiteral("(switch)")));
    }
    // Only a line with more than one port gets this field. The first port's value is read again
    // into a port choice, and 1 is handed to boardJobOf as its third argument. The job is then
    // encoded, so two forms must hand that board the same bytes, not just the same options.
    if (options.ports.size() > 1) {
        const FlashJob board = boardJobOf(flashJobOf(options, settings), *portChoiceOfValue(options.ports.constFirst()), 1);
        fields << QStringLiteral("a board: ") + QString::fromUtf8(encodeFlashJob(board));
    }
    return fields;
}

// An option's value good enough to be read: the first it offers, or a word.
QString someValue(const CliOptionRow &row)
{
    // A value the row offers is taken first. The word "x1" is only used to get past the option's
    // need for a value; it need not be valid, because the refusal being checked is about the
    // option's name, not its value.
    const QStringList offered = row.offeredValues();
    return offered.isEmpty() ? QStringLiteral("x1") : offered.constFirst();
}

} // namespace

// Lets std::optional<CliCommand> serve as a data column and be fetched with QFETCH.
Q_DECLARE_METATYPE(std::optional<CliCommand>)

class TestCliCommands : public QObject
{
    Q_OBJECT

private slots:
    // A command line of either form reads into the same options; only the
    // option that names the mode in the flat form is the command's word.
    void bothFormsReadAlike_data()
    {
        QTest::addColumn<QString>("flat");
        QTest::addColumn<QString>("commandForm");
        // The command form here is the flat line with "flash" put in front, because the flat form
        // has no option of its own for flashing.
        QTest::newRow("one board")
            << "--port 2 --baud 115200 --wait --flash /x/app.hex --eeprom /x/d.eep --on-error stop --json"
            << "flash --port 2 --baud 115200 --wait --flash /x/app.hex --eeprom /x/d.eep --on-error stop --json";
        QTest::newRow("several boards")
            << "-p /dev/pts/4 -p 2 -f /x/app.hex --on-error continue --log l.jsonl --trace t.txt --record-bytes 32 "
               "--full-end-wait --ready-char OK"
            << "flash -p /dev/pts/4 -p 2 -f /x/app.hex --on-error continue --log l.jsonl --trace t.txt "
               "--record-bytes 32 --full-end-wait --ready-char OK";
        // --monitor is kept on the flash command: it is an option flash takes after sending, not
        // the monitor command's flat option.
        QTest::newRow("flash, then monitor")
            << "-p 1 -f /x/app.hex --monitor --monitor-baud 9600 --monitor-timestamps"
            << "flash -p 1 -f /x/app.hex --monitor --monitor-baud 9600 --monitor-timestamps";
        // Here --station is the flat option that the command word stands for, so the command form
        // leaves it out.
        QTest::newRow("a station")
            << "--station --wait --station-gap 0.5 --station-count 3 --on-error stop -p 1 -p 2 -f /x/app.hex "
               "--records sqlite:/x/s.db --station-name line-1 --operator ann --serial-at eeprom:16"
            << "station --wait --station-gap 0.5 --station-count 3 --on-error stop -p 1 -p 2 -f /x/app.hex "
               "--records sqlite:/x/s.db --station-name line-1 --operator ann --serial-at eeprom:16";
        QTest::newRow("the monitor alone")
            << "--monitor -p /dev/ttyUSB0 -b 230400 --monitor-timestamps --reset dtr --timeout 5"
            << "monitor -p /dev/ttyUSB0 -b 230400 --monitor-timestamps --reset dtr --timeout 5";
        QTest::newRow("the history")
            << "--history --records sqlite:/x/s.db --since 2026-12-08 --firmware 3d56 --serial 7 --json"
            << "history --records sqlite:/x/s.db --since 2026-12-08 --firmware 3d56 --serial 7 --json";
        // The ports command stands for --list-ports and takes nothing else on this line.
        QTest::newRow("the ports") << "--list-ports" << "ports";
        // The flat "--write-settings new.txt" becomes the settings command's trailing file
        // argument. This command form is therefore not just the flat line with a word in front.
        QTest::newRow("a settings file")
            << "--settings old.txt --port 3 --baud 9600 --flash /x/app.hex --file-ok-char K --write-settings new.txt"
            << "settings --settings old.txt --port 3 --baud 9600 --flash /x/app.hex --file-ok-char K new.txt";
    }

    void bothFormsReadAlike()
    {
        QFETCH(QString, flat);
        QFETCH(QString, commandForm);
        const CliParseResult flatParse = parseCliArguments(command(flat));
        const CliParseResult commandParse = parseCliArguments(command(commandForm));
        QVERIFY2(flatParse.error.isEmpty(), qPrintable(flatParse.error));
        QVERIFY2(commandParse.error.isEmpty(), qPrintable(commandParse.error));
        // A flat line leaves the command empty; only the command form sets it.
        QVERIFY(!flatParse.options.command);
        // The command is the first space-separated word of the command form. named is used without
        // a check, so every row's first word must be a name in the command table.
        const CliCommandRow *named = findCliCommand(commandForm.section(u' ', 0, 0));
        QCOMPARE(commandParse.options.command, named->command);
        // Both sides are described with the command's flat option left out. That way the flat
        // form's --station or --list-ports and the command's implied one both drop out of the
        // comparison.
        QCOMPARE(described(commandParse.options, named->flatOption), described(flatParse.options, named->flatOption));
    }

    // The monitor command sends nothing, whatever a settings file ticks; the
    // flat form's --monitor sends what the settings file names.
    void monitorCommandSendsNothing()
    {
        // The base names two files and ticks both checks. The flat form would then send both,
        // which is what the last step counts.
        Settings base = Settings::defaults();
        base.applicationFile = QStringLiteral("/x/app.hex");
        base.eepromFile = QStringLiteral("/x/d.eep");
        base.flashCheck = 1;
        base.eepromCheck = 1;
        const CliParseResult monitor = parseCliArguments(command(QStringLiteral("monitor -p 1")));
        QVERIFY2(monitor.error.isEmpty(), qPrintable(monitor.error));
        // Even with both boxes ticked in the base, the monitor command's options clear them, so
        // nothing is left to send.
        QVERIFY(filesToSend(monitor.options.applyTo(base)).isEmpty());
        const CliParseResult flat = parseCliArguments(command(QStringLiteral("--monitor -p 1")));
        // The same base under the flat --monitor still sends the application and the EEPROM file:
        // two.
        QCOMPARE(filesToSend(flat.options.applyTo(base)).size(), 2);
    }

    // Each command takes exactly the options whose row names it: any other
    // is refused by name, whatever its value.
    void eachCommandTakesItsOptions()
    {
        // Every command is paired with every option in the table, so adding a row to either table
        // adds cases here without changing this test.
        for (const CliCommandRow &commandRow : cliCommandTable()) {
            for (const CliOptionRow &row : cliOptionTable()) {
                // Only the command and one option are given, with no port or files. Errors other
                // than the refusal, such as a station without --on-error, are expected and do not
                // count against an option the command takes.
                QStringList line{QStringLiteral("tarnwick-cli"), commandRow.name, QStringLiteral("--") + row.name};
                if (row.takesValue())
                    line << someValue(row);
                const QString error = parseCliArguments(line).error;
                const QString refusal =
                    QStringLiteral("--%1 is not an option of %2 (tarnwick-cli %2 --help lists them)")
                        .arg(row.name, commandRow.name);
                const QString what = line.join(u' ') + QStringLiteral(": ") + error;
                // The refusal must appear exactly when the option's row does not list the command.
                // For example, "history --flash x1" must be refused by name, while "flash --flash
                // x1" may fail for some other reason but not with this wording.
                QVERIFY2((error == refusal) != row.commands.contains(commandRow.command), qPrintable(what));
            }
        }
    }

    // What the command form refuses, said as the command says it.
    void commandLineErrors_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("error");
        QTest::addColumn<std::optional<CliCommand>>("command"); // the command the error is of
        QTest::addColumn<bool>("unknownCommand");
        using C = CliCommand;
        // The order of this list is the order in which every "unknown command" message names the
        // commands.
        const QString commands = QStringLiteral("flash, station, monitor, history, ports, settings, help");
        QTest::newRow("an option of another command")
            << "history --flash a.hex" << "--flash is not an option of history (tarnwick-cli history --help lists them)"
            << std::optional(C::History) << false;
        // An option given by its short name is refused by its long name, so -e appears as
        // --eeprom.
        QTest::newRow("by its short name") << "monitor -e d.eep"
                                           << "--eeprom is not an option of monitor (tarnwick-cli monitor --help "
                                              "lists them)"
                                           << std::optional(C::Monitor) << false;
        QTest::newRow("the flat form's option of a command")
            << "flash -p 1 --station" << "--station is not an option of flash (tarnwick-cli flash --help lists them)"
            << std::optional(C::Flash) << false;
        // A command also refuses the flat option that names it, so it cannot be given twice.
        QTest::newRow("the command's own flat option")
            << "ports --list-ports" << "--list-ports is not an option of ports (tarnwick-cli ports --help lists them)"
            << std::optional(C::Ports) << false;
        // No command is set here and unknownCommand is true, so the prefix is the bare
        // "tarnwick-cli: ".
        QTest::newRow("an unknown command") << "flsh -p 1"
                                            << "unknown command 'flsh'; the commands are " + commands
                                            << std::optional<CliCommand>() << true;
        QTest::newRow("a file where the command goes")
            << "app.hex" << "unexpected argument 'app.hex'; files are named with --flash or --eeprom"
            << std::optional<CliCommand>() << true;
        // With "help", the unknown word is help's own argument: the command is Help and
        // unknownCommand stays false.
        QTest::newRow("help of an unknown command") << "help flsh"
                                                    << "unknown command 'flsh'; the commands are " + commands
                                                    << std::optional(C::Help) << false;
        // help names at most one command, so the second word is the one reported.
        QTest::newRow("help of two commands") << "help flash station" << "unexpected argument 'station'"
                                              << std::optional(C::Help) << false;
        QTest::newRow("a word after flash")
            << "flash -p 1 app.hex" << "unexpected argument 'app.hex'; files are named with --flash or --eeprom"
            << std::optional(C::Flash) << false;
        QTest::newRow("a word after history") << "history all" << "unexpected argument 'all'"
                                              << std::optional(C::History) << false;
        QTest::newRow("settings without a file")
            << "settings --port 2" << "name the file to write: tarnwick-cli settings [options] FILE"
            << std::optional(C::Settings) << false;
        QTest::newRow("settings with two files") << "settings a.txt b.txt" << "unexpected argument 'b.txt'"
                                                 << std::optional(C::Settings) << false;
        QTest::newRow("settings with a device")
            << "settings -p /dev/ttyUSB0 s.txt" << "a settings file holds a Com number (1 to 8), not /dev/ttyUSB0"
            << std::optional(C::Settings) << false;
        QTest::newRow("a station without --on-error")
            << "station -p 1" << "say how questions are answered with --on-error continue|stop"
            << std::optional(C::Station) << false;
        QTest::newRow("a station without a port")
            << "station --on-error stop" << "name each board's port with --port (once per board of the fixture)"
            << std::optional(C::Station) << false;
        QTest::newRow("a bad value") << "history --serial x"
                                     << "--serial x: say a serial number (a whole number from 0)"
                                     << std::optional(C::History) << false;
        QTest::newRow("an unknown option") << "flash --flsh a.hex" << "Unknown option 'flsh'."
                                           << std::optional(C::Flash) << false;
        // Not asked for --on-error, which it does not take.
        QTest::newRow("the monitor on two ports") << "monitor -p 1 -p 2"
                                                  << "the monitor watches one port: name only one --port"
                                                  << std::optional(C::Monitor) << false;
    }

    void commandLineErrors()
    {
        QFETCH(QString, line);
        QFETCH(QString, error);
        QFETCH(std::optional<CliCommand>, command);
        QFETCH(bool, unknownCommand);
        // The :: is needed because the fetched variable named command hides the helper of the same
        // name.
        const CliParseResult parsed = parseCliArguments(::command(line));
        // Only the start of the message is checked, so a message may carry more after the expected
        // text.
        QVERIFY2(parsed.error.startsWith(error), qPrintable(parsed.error));
        QCOMPARE(parsed.options.command, command);
        QCOMPARE(parsed.unknownCommand, unknownCommand);
        // The prefix follows the command. For example, History gives "tarnwick-cli history: ", and
        // no command gives "tarnwick-cli: ".
        QCOMPARE(cliErrorPrefix(parsed.options.command),
                 command ? "tarnwick-cli " + cliCommandRow(*command).name + ": " : QStringLiteral("tarnwick-cli: "));
    }

    // The help asked of a command is all that is done: nothing else on the
    // line is judged.
    void helpOfACommand_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<std::optional<CliCommand>>("topic");
        QTest::newRow("--help") << "--help" << std::optional<CliCommand>();
        QTest::newRow("help") << "help" << std::optional<CliCommand>();
        QTest::newRow("help flash") << "help flash" << std::optional(CliCommand::Flash);
        QTest::newRow("flash --help") << "flash --help" << std::optional(CliCommand::Flash);
        // Without --on-error or a port, a station line would be refused, but asking for help wins.
        QTest::newRow("a station not yet complete") << "station -h" << std::optional(CliCommand::Station);
        // The refusal of --flash by history is not reported; only the help is.
        QTest::newRow("an option of another command too")
            << "history --flash a.hex --help" << std::optional(CliCommand::History);
        // help --help asks for help's own help, so its topic is Help, not none.
        QTest::newRow("help --help") << "help --help" << std::optional(CliCommand::Help);
    }

    void helpOfACommand()
    {
        QFETCH(QString, line);
        QFETCH(std::optional<CliCommand>, topic);
        const CliParseResult parsed = parseCliArguments(command(line));
        // The parse must give no error, even where the same line without the help request would be
        // refused.
        QVERIFY2(parsed.error.isEmpty(), qPrintable(parsed.error));
        QVERIFY(parsed.options.help);
        QCOMPARE(parsed.options.helpTopic, topic);
    }

    // --help lists every command with its line; a command's help begins
    // with its usage and says what it does.
    void helpsNameTheCommands()
    {
        const QString help = cliHelp();
        // The commands block is the text after the "Commands:" heading, up to the first blank
        // line.
        const QString commands = help.section(QStringLiteral("\nCommands:\n"), 1).section(QStringLiteral("\n\n"), 0, 0);
        QStringList expected;
        for (const CliCommandRow &row : cliCommandTable()) {
            // Each name is padded to ten characters after two spaces, then the summary follows.
            // For example, "settings" (eight letters) is followed by two spaces. A name longer
            // than ten would not be cut.
            expected << QStringLiteral("  %1%2").arg(row.name.leftJustified(10), row.summary);
            const QString own = cliCommandHelp(row.command);
            QVERIFY2(own.startsWith(QStringLiteral("Usage: tarnwick-cli ") + row.name), qPrintable(own));
            // Both texts are simplified, so how the help wraps its lines does not matter, only the
            // words.
            QVERIFY2(own.simplified().contains(row.about.simplified()), qPrintable(own));
        }
        // The listed lines must match the table exactly and in its order, with nothing extra in
        // the block.
        QCOMPARE(commands.split(u'\n'), expected);
    }
};

// Runs each private slot as a test without a GUI application object, as the test needs none.
QTEST_GUILESS_MAIN(TestCliCommands)
#include "test_cli_commands.moc"
