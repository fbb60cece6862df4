/*
 * Checks how tarnwick-cli's argument parsing turns a command line into CliOptions, and how those
 * options carry through into Settings via applyTo, into per-board FlashJobs that go through
 * encodeFlashJob and decodeFlashJob, into the help texts, and into exit codes and outcome words.
 * Most slots build their arguments with command(), pass them to parseCliArguments, and then check
 * either the one-line error or the fields of the result. Each data-driven slot is paired with a
 * _data function that adds named rows; QTest runs the slot once per row and QFETCH reads that
 * row's columns. Slots share no state, and every parse starts from scratch.
 */
#include "app/setting_table.h"
#include "cli/options/cli_help.h"
#include "cli/options/cli_options.h"
#include "station/exit_codes.h"
#include "station/run_record.h"
#include "cli/options/flash_job_of.h"
#include "cli/options/port_choice_of.h"
#include "cli/station/board_job_of.h"
#include "station/job_codec.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

// QTest::addColumn and QFETCH only work with types known to Qt's metatype system, so these enum
// and optional types are registered before the data functions use them as columns.
Q_DECLARE_METATYPE(CliOptions::OnError)
Q_DECLARE_METATYPE(Failure::Cause)
Q_DECLARE_METATYPE(std::optional<int>)

namespace {

// Builds an argument list shaped like a process's own, with the program name first, from one
// shell-like line, so that rows can be written as readable strings.
QStringList command(const QString &line)
{
    // splitCommand keeps a double-quoted word such as "Com 4" as a single argument. That is how a
    // port name containing a space reaches the parser intact.
    return QStringList{QStringLiteral("tarnwick-cli")} + QProcess::splitCommand(line);
}

} // namespace

// QTest calls each private slot as a test function, and a slot named X_data supplies the rows for
// slot X.
class TestCliOptions : public QObject
{
    Q_OBJECT

private slots:
    // Each option lands in its setting; everything not given keeps its default.
    void settingsFromOptions_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<SettingRole>("role");
        QTest::addColumn<QString>("expected");
        // Com numbers count from 1 on the command line, but the setting holds a 0-based index. So
        // --port 3 gives 2, and com2 gives 1. A device path is kept as portDevice instead and
        // leaves the index at 0.
        QTest::newRow("Com number") << "--port 3" << SettingRole::ComPortIndex << "2";
        QTest::newRow("Com number, short") << "-p 8" << SettingRole::ComPortIndex << "7";
        QTest::newRow("device path is Com 1") << "--port /dev/ttyUSB0" << SettingRole::ComPortIndex << "0";
        QTest::newRow("Com N, as the window names it") << "--port \"Com 4\"" << SettingRole::ComPortIndex << "3";
        QTest::newRow("comN") << "--port com2" << SettingRole::ComPortIndex << "1";
        QTest::newRow("COM N") << "-p \"COM 8\"" << SettingRole::ComPortIndex << "7";
        // Rates map to their position in the window's list. 1200 is index 0, 9600 is 3, 19200 is
        // 5, 56000 is 7, 57600 is 8 and 115200 is 9, as the rows here and the base-settings tests
        // show.
        QTest::newRow("lowest rate") << "--baud 1200" << SettingRole::BaudRateIndex << "0";
        QTest::newRow("odd rate") << "--baud 56000" << SettingRole::BaudRateIndex << "7";
        QTest::newRow("highest rate") << "-b 115200" << SettingRole::BaudRateIndex << "9";
        QTest::newRow("rate, = form") << "--baud=57600" << SettingRole::BaudRateIndex << "8";
        // Naming only one of the two files ticks that file's box and clears the other's. These
        // four rows cover both directions.
        QTest::newRow("flash ticks its box") << "--flash /x/app.hex" << SettingRole::FlashCheck << "1";
        QTest::newRow("flash alone clears EEPROM") << "--flash /x/app.hex" << SettingRole::EepromCheck << "0";
        QTest::newRow("EEPROM alone clears flash") << "--eeprom /x/e.eep" << SettingRole::FlashCheck << "0";
        QTest::newRow("EEPROM ticks its box") << "--eeprom /x/e.eep" << SettingRole::EepromCheck << "1";
        QTest::newRow("flash name") << "--flash /x/app.hex" << SettingRole::ApplicationFile << "/x/app.hex";
        QTest::newRow("EEPROM name") << "-e /x/e.eep" << SettingRole::EepromFile << "/x/e.eep";
        QTest::newRow("jump command") << "--jump-command J" << SettingRole::JumpToBootloaderCommand << "J";
        QTest::newRow("active char") << "--active-char A" << SettingRole::BootloaderActiveChar << "A";
        QTest::newRow("start sequence") << "--start-sequence \"go on\"" << SettingRole::StartDownloadSequence
                                        << "go on";
        QTest::newRow("ready char, several characters") << "--ready-char OK" << SettingRole::BootloaderReadyChar
                                                        << "OK";
        // An empty value after = is accepted for the ready char and stored as an empty string.
        // --log= and --trace= are refused instead, as the bad-line rows show.
        QTest::newRow("ready char, empty") << "--ready-char=" << SettingRole::BootloaderReadyChar << "";
        QTest::newRow("EEPROM write char") << "--eeprom-write-char W" << SettingRole::EepromWriteChar << "W";
        QTest::newRow("line complete") << "--line-complete-char L" << SettingRole::LineCompleteChar << "L";
        QTest::newRow("page error") << "--page-error-char P" << SettingRole::PageErrorChar << "P";
        QTest::newRow("checksum error") << "--checksum-error-char C" << SettingRole::ChecksumErrorChar << "C";
        QTest::newRow("file with errors") << "--file-errors-char E" << SettingRole::FileCompleteErrorsChar << "E";
        QTest::newRow("file ok") << "--file-ok-char K" << SettingRole::FileCompleteOkChar << "K";
        // When an option repeats, the later value replaces the earlier one rather than adding to
        // it.
        QTest::newRow("the last of two wins") << "--file-ok-char K --file-ok-char Z" << SettingRole::FileCompleteOkChar
                                              << "Z";
        // "~" is the default line-complete char in Settings::defaults(), and a line that never
        // mentions it leaves it unchanged.
        QTest::newRow("untouched setting keeps its default") << "--port 2" << SettingRole::LineCompleteChar << "~";
    }

    void settingsFromOptions()
    {
        QFETCH(QString, line);
        QFETCH(SettingRole, role);
        QFETCH(QString, expected);
        const CliParseResult parsed = parseCliArguments(command(line));
        QVERIFY2(parsed.error.isEmpty(), qPrintable(parsed.error));
        // The setting is compared as text through text(role). This lets numeric indexes, check
        // boxes and strings share one string column.
        QCOMPARE(parsed.options.applyTo(Settings::defaults()).text(role), expected);
    }

    // Options given win over the settings the run starts from; what is not
    // given stays as the settings file had it.
    void optionsOverrideBase()
    {
        // Every field here differs from the defaults. That way it is clear whether applyTo kept
        // the base value or replaced it.
        Settings base;
        base.comPortIndex = 4;
        base.baudRateIndex = 2;
        base.applicationFile = QStringLiteral("/old/app.hex");
        base.eepromFile = QStringLiteral("/old/e.eep");
        base.flashCheck = 1;
        base.eepromCheck = 1;
        base.lineCompleteChar = QStringLiteral("L");

        // Only the rate is given, so 9600 becomes index 3. Both check boxes stay at 1 because no
        // file was named to clear either of them.
        Settings fromFile = parseCliArguments(command(QStringLiteral("--baud 9600"))).options.applyTo(base);
        QCOMPARE(fromFile.comPortIndex, 4);
        QCOMPARE(fromFile.baudRateIndex, 3);
        QCOMPARE(fromFile.flashCheck, 1);
        QCOMPARE(fromFile.eepromCheck, 1);
        QCOMPARE(fromFile.applicationFile, QStringLiteral("/old/app.hex"));
        QCOMPARE(fromFile.lineCompleteChar, QStringLiteral("L"));

        // Naming a flash file clears eepromCheck but leaves eepromFile as the base had it. Only
        // the tick changes, not the stored name.
        Settings flashOnly = parseCliArguments(command(QStringLiteral("--flash /new/a.hex"))).options.applyTo(base);
        QCOMPARE(flashOnly.flashCheck, 1);
        QCOMPARE(flashOnly.eepromCheck, 0);
        QCOMPARE(flashOnly.applicationFile, QStringLiteral("/new/a.hex"));
        QCOMPARE(flashOnly.eepromFile, QStringLiteral("/old/e.eep"));
    }

    void relativeFileNamesBecomeAbsolute()
    {
        // Relative names are made absolute against the current directory at parse time. The
        // expected value shows the "sub/.." step removed, so "sub/../e.eep" and "e.eep" give the
        // same path.
        const CliParseResult parsed = parseCliArguments(command(QStringLiteral("--flash ab --eeprom sub/../e.eep")));
        QVERIFY(parsed.error.isEmpty());
        QCOMPARE(*parsed.options.flashFile, QDir::current().absoluteFilePath(QStringLiteral("ab")));
        QCOMPARE(*parsed.options.eepromFile, QDir::current().absoluteFilePath(QStringLiteral("e.eep")));
        // An empty name names no file: the command line is refused, and no
        // flash file is kept.
        const CliParseResult empty = parseCliArguments({"tarnwick-cli", "--flash", ""});
        // The argument list is built directly here so that the empty string reaches the parser as
        // a value. The error text is "--flash", then a space, then the empty name.
        QCOMPARE(empty.error, QStringLiteral("--flash : a file name has at least two characters"));
        QVERIFY(!empty.options.flashFile);
    }

    void switches_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("mode");
        QTest::addColumn<CliOptions::OnError>("onError");
        QTest::addColumn<QString>("portDevice");
        QTest::addColumn<QString>("settingsFile");
        // The mode column is 0 without --wait or -w and 1 with either. onError is Ask unless
        // --on-error names continue or stop.
        QTest::newRow("nothing") << "" << 0 << CliOptions::OnError::Ask << "" << "";
        QTest::newRow("wait mode") << "--wait" << 1 << CliOptions::OnError::Ask << "" << "";
        QTest::newRow("continue") << "--on-error continue" << 0 << CliOptions::OnError::Continue << "" << "";
        QTest::newRow("stop") << "-w --on-error=stop" << 1 << CliOptions::OnError::Stop << "" << "";
        QTest::newRow("device") << "-p /dev/pts/4" << 0 << CliOptions::OnError::Ask << "/dev/pts/4" << "";
        // The last --port decides portDevice. A later Com number empties the device path given
        // before it. Two ports need --on-error, which is why stop is added.
        QTest::newRow("device, then number") << "-p /dev/pts/4 -p 2 --on-error stop" << 0 << CliOptions::OnError::Stop << "" << "";
        // Unlike the flash and EEPROM names, the settings file name is kept as given, still
        // relative.
        QTest::newRow("settings file") << "-s board.txt" << 0 << CliOptions::OnError::Ask << "" << "board.txt";
    }

    void switches()
    {
        QFETCH(QString, line);
        QFETCH(int, mode);
        QFETCH(CliOptions::OnError, onError);
        QFETCH(QString, portDevice);
        QFETCH(QString, settingsFile);
        const CliParseResult parsed = parseCliArguments(command(line));
        QVERIFY2(parsed.error.isEmpty(), qPrintable(parsed.error));
        // downloadMode is cast to int so it can be compared with the plain int column.
        QCOMPARE(int(parsed.options.downloadMode), mode);
        QCOMPARE(parsed.options.onError, onError);
        QCOMPARE(parsed.options.portDevice, portDevice);
        QCOMPARE(parsed.options.settingsFile, settingsFile);
    }

    // The options of production stations, and the ports of several boards in
    // the order given.
    void stationOptions()
    {
        // The short, long and = forms of the port option all add to one list in the order given,
        // and the timeout may be fractional.
        const CliParseResult parsed = parseCliArguments(command(QStringLiteral(
            "-p /dev/pts/4 --port 2 -p=/dev/ttyUSB1 --on-error continue --json --log st.jsonl --trace t.txt "
            "--timeout 2.5 --quick-end --no-check")));
        QVERIFY2(parsed.error.isEmpty(), qPrintable(parsed.error));
        const CliOptions &options = parsed.options;
        QCOMPARE(options.ports, (QStringList{"/dev/pts/4", "2", "/dev/ttyUSB1"}));
        QVERIFY(options.json && options.quickEnd && !options.checkFiles);
        QCOMPARE(options.logFile, QStringLiteral("st.jsonl"));
        QCOMPARE(options.traceFile, QStringLiteral("t.txt"));
        // value_or(0) makes a missing timeout fail the comparison instead of dereferencing an
        // empty optional.
        QCOMPARE(options.timeoutSeconds.value_or(0), 2.5);

        const CliOptions plain = parseCliArguments(command(QStringLiteral("-p 3"))).options;
        QCOMPARE(plain.ports, QStringList{"3"});
        // These are the defaults when nothing else is said: quick end and file checks on, no JSON,
        // no timeout, and no record size.
        QVERIFY(!plain.json && plain.quickEnd && plain.checkFiles && !plain.timeoutSeconds && !plain.recordBytes);
    }

    // The end of a file is quick unless --full-end-wait says otherwise; of
    // the two, the later one given counts.
    void endWait_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("quick");
        QTest::newRow("neither") << "-p 1" << true;
        QTest::newRow("--quick-end") << "--quick-end" << true;
        QTest::newRow("--full-end-wait") << "--full-end-wait" << false;
        // An unrelated option between the two does not reset anything. Only the order of
        // --quick-end and --full-end-wait counts.
        QTest::newRow("quick, then full") << "--quick-end -p 1 --full-end-wait" << false;
        QTest::newRow("full, then quick") << "--full-end-wait -p 1 --quick-end" << true;
        QTest::newRow("full twice around quick") << "--full-end-wait --quick-end --full-end-wait" << false;
    }

    void endWait()
    {
        QFETCH(QString, line);
        QFETCH(bool, quick);
        const CliParseResult parsed = parseCliArguments(command(line));
        QVERIFY2(parsed.error.isEmpty(), qPrintable(parsed.error));
        QCOMPARE(parsed.options.quickEnd, quick);
    }

    // Records of 1 to 255 data bytes; the last value given counts.
    void recordBytes_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<std::optional<int>>("bytes");
        QTest::newRow("one") << "--record-bytes 1" << std::optional<int>(1);
        QTest::newRow("255") << "--record-bytes=255" << std::optional<int>(255);
        QTest::newRow("the last given") << "--record-bytes 16 --record-bytes 32" << std::optional<int>(32);
        // Without --record-bytes the optional stays empty, rather than holding some default size.
        QTest::newRow("none") << "-p 1" << std::optional<int>();
    }

    void recordBytes()
    {
        QFETCH(QString, line);
        QFETCH(std::optional<int>, bytes);
        const CliParseResult parsed = parseCliArguments(command(line));
        QVERIFY2(parsed.error.isEmpty(), qPrintable(parsed.error));
        QCOMPARE(parsed.options.recordBytes, bytes);
    }

    // Each board's process gets the run's job with its own port, its record
    // as JSON and its own trace; the log and the other ports stay with the
    // parent. Checked on the value the board's process receives.
    void boardJobs()
    {
        // "--ready-char -p" takes -p as the ready char's value, not as a port. "-port 2" is still
        // collected as a port, as the expected list shows.
        const CliOptions options = parseCliArguments(command(QStringLiteral(
            "-p 1 --port=/dev/pts/4 -f app.hex --json --log st.jsonl --trace=t.txt --on-error stop "
            "--ready-char -p --quick-end -port 2 --record-bytes 255 --full-end-wait"))).options;
        QCOMPARE(options.ports, (QStringList{"1", "/dev/pts/4", "2"}));
        // The settings of the run come back as an optional, and they must be present before a job
        // can be built from them.
        const SettingsOfRun settings = readSettingsOfRun(options);
        QVERIFY(settings.settings);
        const FlashJob run = flashJobOf(options, *settings.settings);
        const std::optional<PortChoice> port = portChoiceOfValue(QStringLiteral("/dev/pts/4"));
        QVERIFY(port);
        QString problem;
        // The board's job is encoded and decoded again, so the checks below see exactly what a
        // board's process would receive. Index 2 is used for this board's trace name.
        const std::optional<FlashJob> board = decodeFlashJob(encodeFlashJob(boardJobOf(run, *port, 2)), &problem);
        QVERIFY2(board, qPrintable(problem));
        QCOMPARE(board->port.kind, PortChoice::Kind::Device);
        QCOMPARE(board->port.device, QStringLiteral("/dev/pts/4"));
        QCOMPARE(board->port.shownAs, QString());
        QVERIFY(board->output.json);
        // The log file stays with the parent, so the board's job carries an empty log name. JSON
        // output is passed on.
        QCOMPARE(board->output.logFile, QString());
        // Each board's trace gets the board's index as a suffix: t.txt with index 2 becomes
        // t.txt.2.
        QCOMPARE(board->output.traceFile, QStringLiteral("t.txt.2"));
        QCOMPARE(board->settings.applicationFile, QDir::current().absoluteFilePath(QStringLiteral("app.hex")));
        QCOMPARE(board->settings.flashCheck, 1);
        QCOMPARE(board->settings.eepromCheck, 0);
        QCOMPARE(board->onError, CliOptions::OnError::Stop);
        QCOMPARE(board->settings.bootloaderReadyChar, QStringLiteral("-p"));
        // --full-end-wait comes after --quick-end on this line, so the later one wins and the end
        // wait is full.
        QVERIFY(!board->quickEnd);
        QCOMPARE(board->filePlan.recordBytes, std::optional<int>(255));
        // A board on a Com number opens that number, whichever the last
        // --port named.
        const FlashJob first = boardJobOf(run, *portChoiceOfValue(QStringLiteral("1")), 1);
        QCOMPARE(first.port.kind, PortChoice::Kind::ComNumber);
        QCOMPARE(first.port.comNumber, 1);
        QCOMPARE(first.settings.comPortNumber(), 1);
        QCOMPARE(first.output.traceFile, QStringLiteral("t.txt.1"));
    }

    // A rate outside the window's list is the run's rate as it stands; one of
    // the list stays a list entry, as a settings file keeps it.
    void ratesBeyondTheList()
    {
        // 1000000 is not in the window's list, so it is held as customBaudRate.
        const CliParseResult fast = parseCliArguments(command(QStringLiteral("--baud 1000000")));
        QVERIFY2(fast.error.isEmpty(), qPrintable(fast.error));
        QCOMPARE(fast.options.serial.customBaudRate, std::optional<int>(1000000));
        Settings base = Settings::defaults();
        base.baudRateIndex = 9;
        // baudRateOfRun uses the custom rate, 1000000, even though the base's index 9 stands for
        // 115200.
        QCOMPARE(baudRateOfRun(fast.options, fast.options.applyTo(base)), 1000000);

        // A later listed rate drops the earlier custom one. 19200 becomes index 5, and the run's
        // rate follows it.
        const CliParseResult listed = parseCliArguments(command(QStringLiteral("--baud 1000000 --baud 19200")));
        QVERIFY(!listed.options.serial.customBaudRate);
        QCOMPARE(listed.options.applyTo(base).baudRateIndex, 5);
        QCOMPARE(baudRateOfRun(listed.options, listed.options.applyTo(base)), 19200);
    }

    // The serial options as the port takes them.
    void serialOptions()
    {
        // A usb:VID:PID selector is read as hexadecimal, so 1a86 becomes 0x1a86. It fills
        // portSelector and leaves portDevice empty.
        const CliParseResult parsed =
            parseCliArguments(command(QStringLiteral("--reset rts-inverted --reset-ms 250 -v --port usb:1a86:7523")));
        QVERIFY2(parsed.error.isEmpty(), qPrintable(parsed.error));
        QCOMPARE(parsed.options.serial.reset, SerialPort::ResetLine::RtsInverted);
        QCOMPARE(parsed.options.serial.resetMs, 250);
        QVERIFY(parsed.options.serial.verbose);
        QVERIFY(parsed.options.serial.portSelector);
        QCOMPARE(parsed.options.serial.portSelector->vendorId, quint16(0x1a86));
        QCOMPARE(parsed.options.serial.portSelector->productId, quint16(0x7523));
        QVERIFY(parsed.options.portDevice.isEmpty());

        // With no serial options the reset line is None, the reset time 100 ms, and verbose off.
        const CliParseResult plain = parseCliArguments(command(QStringLiteral("--flash a.hex")));
        QCOMPARE(plain.options.serial.reset, SerialPort::ResetLine::None);
        QCOMPARE(plain.options.serial.resetMs, 100);
        QVERIFY(!plain.options.serial.verbose);
    }

    // A bad command line gets one line that says what is wrong.
    void badCommandLines_data()
    {
        QTest::addColumn<QString>("line");
        // errorPart only has to appear somewhere in the error. Some rows pin the whole message and
        // others just the word that names the culprit.
        QTest::addColumn<QString>("errorPart");
        QTest::newRow("unknown option") << "--flsh a.hex" << "flsh";
        QTest::newRow("missing value") << "--flash" << "flash";
        // Com numbers run from 1 to 8, so 0 and 9 are refused whether written as a number, as Com
        // N or as comN.
        QTest::newRow("Com 0") << "--port 0" << "1 to 8";
        QTest::newRow("Com 9") << "--port 9" << "1 to 8";
        QTest::newRow("Com 9, by name") << "--port \"Com 9\"" << "--port Com 9: a Com number is 1 to 8";
        QTest::newRow("com0") << "--port com0" << "--port com0: a Com number is 1 to 8";
        QTest::newRow("empty port") << "--port \"\"" << "--port";
        QTest::newRow("rate zero") << "--baud 0" << "--baud 0: the rate must be a positive whole number";
        QTest::newRow("rate not a number") << "--baud fast" << "--baud fast";
        QTest::newRow("on-error word") << "--on-error maybe" << "continue or stop";
        QTest::newRow("positional argument") << "app.hex" << "app.hex";
        QTest::newRow("empty settings name") << "--settings \"\"" << "--settings";
        QTest::newRow("empty name to write") << "--write-settings \"\"" << "--write-settings";
        // A settings file stores a Com number, so --write-settings refuses a device path or an
        // adapter selector for the port.
        QTest::newRow("a device to write")
            << "--port /dev/ttyUSB0 --write-settings s.txt" << "a settings file holds a Com number (1 to 8)";
        QTest::newRow("an adapter to write")
            << "--write-settings s.txt -p serial:A50285BI" << "not serial:A50285BI; to keep this adapter as Com 1";
        QTest::newRow("negative Com number") << "--port -1" << "--port -1: a Com number is 1 to 8";
        QTest::newRow("Com number with a sign") << "--port +1" << "--port +1: a Com number is 1 to 8";
        QTest::newRow("fractional Com number") << "--port 1.5" << "--port 1.5: a Com number is 1 to 8";
        QTest::newRow("one-character flash name") << "--flash a" << "--flash a: a file name has at least two";
        QTest::newRow("one-character EEPROM name") << "-e x" << "--eeprom x: a file name has at least two";
        // Several ports need --on-error, no port may be named twice, and a bad port among several
        // is reported by its own value.
        QTest::newRow("several ports without --on-error") << "-p 1 -p 2" << "--on-error continue|stop";
        QTest::newRow("the same port twice") << "-p 1 -p 1 --on-error stop" << "the same port is named twice";
        QTest::newRow("a bad port among several") << "-p 1 -p 0 --on-error stop" << "--port 0";
        QTest::newRow("timeout not a number") << "--timeout soon" << "--timeout soon";
        // A timeout must be above 0, so zero is refused along with non-numbers.
        QTest::newRow("timeout zero") << "--timeout 0" << "above 0";
        // Record sizes outside 1 to 255 are refused, and so is a leading + sign, even though +16
        // would be in range.
        QTest::newRow("record bytes zero") << "--record-bytes 0" << "--record-bytes 0: records of 1 to 255 data bytes";
        QTest::newRow("record bytes 256") << "--record-bytes 256" << "--record-bytes 256: records of 1 to 255 data bytes";
        QTest::newRow("record bytes not a number") << "--record-bytes many" << "--record-bytes many: records of 1 to 255";
        QTest::newRow("record bytes with a sign") << "--record-bytes +16" << "--record-bytes +16: records of 1 to 255";
        QTest::newRow("record bytes missing") << "--record-bytes" << "record-bytes";
        QTest::newRow("empty log name") << "--log=" << "--log needs a file name";
        QTest::newRow("empty trace name") << "--trace=" << "--trace needs a file name";
    }

    void badCommandLines()
    {
        QFETCH(QString, line);
        QFETCH(QString, errorPart);
        const CliParseResult parsed = parseCliArguments(command(line));
        QVERIFY2(parsed.error.contains(errorPart), qPrintable(parsed.error));
        // However the line is wrong, the error is a single line with no newline in it.
        QVERIFY(!parsed.error.contains(u'\n'));
    }

    // Every option the settings table names is taken and documented, by the
    // download and by the command that writes a settings file.
    void everySettingOptionIsTakenAndDocumented()
    {
        const QString help = cliCommandHelp(CliCommand::Flash);
        const QString settingsHelp = cliCommandHelp(CliCommand::Settings);
        // Only rows that carry an option are checked. Rows without one are settings that no
        // command-line option sets.
        for (const SettingRow &row : settingTable()) {
            if (!row.option)
                continue;
            const QString option = QStringLiteral("--") + row.optionName();
            // The trailing space ties the match to the whole option name, so a longer option that
            // merely starts with this name does not satisfy it.
            QVERIFY2(help.contains(option + u' '), qPrintable(option));
            QVERIFY2(settingsHelp.contains(option + u' '), qPrintable(option));
            // Known to the parser, whatever it then says of the value.
            const CliParseResult parsed = parseCliArguments(command(option + QStringLiteral(" x")));
            QVERIFY2(!parsed.error.contains(QStringLiteral("Unknown option")), qPrintable(parsed.error));
        }
        QVERIFY(cliHelp().contains(QStringLiteral("--write-settings FILE")));
    }

    // --help, every command's help and the usages read on a terminal of 80
    // columns: no line is longer.
    void helpFitsEightyColumns_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("--help") << cliHelp();
        QTest::newRow("the short usage") << cliUsage();
        QTest::newRow("the usage of the commands") << cliCommandUsage(std::nullopt);
        // Each command adds two rows, its help and its usage. addRow formats the command name into
        // the row name.
        for (const CliCommandRow &command : cliCommandTable()) {
            QTest::addRow("%s --help", qPrintable(command.name)) << cliCommandHelp(command.command);
            QTest::addRow("the usage of %s", qPrintable(command.name)) << cliCommandUsage(command.command);
        }
    }
    void helpFitsEightyColumns()
    {
        QFETCH(QString, text);
        // size() counts UTF-16 units, so the bound applies to characters as stored in each line.
        for (const QString &line : text.split(u'\n'))
            QVERIFY2(line.size() <= 80, qPrintable(QStringLiteral("%1 columns: %2").arg(line.size()).arg(line)));
    }

    // --help and the download's help name every option the parser takes and
    // every exit code.
    void helpDocumentsEverything()
    {
        const QString help = cliHelp() + cliCommandHelp(CliCommand::Flash);
        const QStringList options{
            "--port", "--baud", "--wait", "--list-ports", "--flash", "--eeprom", "--settings",
            "--jump-command", "--active-char", "--start-sequence", "--ready-char", "--eeprom-write-char",
            "--line-complete-char", "--page-error-char", "--checksum-error-char", "--file-errors-char",
            "--file-ok-char", "--on-error", "--quiet", "--help", "--version", "--reset", "--reset-ms",
            "--verbose", "--record-bytes", "--quick-end", "--full-end-wait"};
        for (const QString &option : options) {
            // An option may end its help line, so a following newline counts as well as a
            // following space.
            QVERIFY2(help.contains(option + u' ') || help.contains(option + u'\n'), qPrintable(option));
            // ... and the parser really takes it.
            const CliParseResult parsed = parseCliArguments(command(option));
            QVERIFY2(!parsed.error.contains(QStringLiteral("Unknown option")), qPrintable(parsed.error));
        }
        for (int code : {ExitCode::Success, ExitCode::BootloaderErrors, ExitCode::NoAnswerAtEnd,
                         ExitCode::NoBootloaderResponse, ExitCode::EepromRefused, ExitCode::PortError,
                         ExitCode::FileError, ExitCode::Stopped, ExitCode::Interrupted, ExitCode::TimedOut,
                         ExitCode::NotRecorded, ExitCode::BoardLost, ExitCode::UsageError}) {
            // In the help, each exit code sits on a line that starts with spaces, then the number,
            // then two spaces, for example "\n  5  ".
            QVERIFY2(cliHelp().contains(QRegularExpression(QStringLiteral("\\n +%1  ").arg(code))),
                     qPrintable(QString::number(code)));
        }
        // The defaults are shown as they are, "%" included.
        QVERIFY(help.contains(QStringLiteral("(\"%\")")));
        // The defaults are printed literally, % included. The check below makes sure no %1-style
        // marker was left in the text.
        QVERIFY(help.contains(QStringLiteral("(\"@&$\")")));
        QVERIFY(!help.contains(QRegularExpression(QStringLiteral("%\\d"))));
    }

    // Every way a download ends has a code of its own, apart from the ways
    // in which the command did not say what to send.
    void exitCodes_data()
    {
        QTest::addColumn<DownloadOutcome>("outcome");
        QTest::addColumn<Failure::Cause>("cause"); // of the failure that ended the run
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("word");
        using C = Failure::Cause;
        // The cause column only changes the result where a row pairs it with the same outcome.
        // FirmwareFileFailed with Device gives 5 and device_error instead of 6 and file_error.
        QTest::newRow("success") << DownloadOutcome::Success << C::Other << 0 << "success";
        QTest::newRow("errors") << DownloadOutcome::FileCompleteWithErrors << C::Other << 1 << "completed_with_errors";
        QTest::newRow("no end answer") << DownloadOutcome::NoAnswerAtEnd << C::Other << 2 << "no_answer_at_end";
        QTest::newRow("no bootloader") << DownloadOutcome::NoBootloaderResponse << C::Other << 3
                                       << "no_bootloader_response";
        QTest::newRow("EEPROM refused") << DownloadOutcome::EepromRefused << C::Other << 4 << "eeprom_refused";
        QTest::newRow("port access") << DownloadOutcome::PortAccessFailed << C::Other << 5 << "port_error";
        QTest::newRow("port access, the device") << DownloadOutcome::PortAccessFailed << C::Device << 5 << "port_error";
        // ClosingFailed shares code 5 with port errors but has a word of its own. The words tell
        // apart outcomes that share a code.
        QTest::newRow("closing") << DownloadOutcome::ClosingFailed << C::Other << 5 << "closing_failed";
        QTest::newRow("opening") << DownloadOutcome::OpeningFailed << C::Other << 6 << "opening_failed";
        QTest::newRow("opening, the file") << DownloadOutcome::OpeningFailed << C::File << 6 << "opening_failed";
        QTest::newRow("firmware file") << DownloadOutcome::FirmwareFileFailed << C::Other << 6 << "file_error";
        QTest::newRow("firmware file, the file") << DownloadOutcome::FirmwareFileFailed << C::File << 6
                                                 << "file_error";
        // An adapter unplugged while a file is sent is not the file's fault.
        QTest::newRow("while sending, the device") << DownloadOutcome::FirmwareFileFailed << C::Device << 5
                                                   << "device_error";
        QTest::newRow("stopped") << DownloadOutcome::Stopped << C::Other << 7 << "stopped";
        // Both ways of not saying what to send end with 64, the same code as a usage error.
        QTest::newRow("no name") << DownloadOutcome::ChoiceIncomplete << C::Other << 64 << "choice_incomplete";
        QTest::newRow("no file") << DownloadOutcome::NoFileChosen << C::Other << 64 << "no_file_chosen";
    }

    void exitCodes()
    {
        QFETCH(DownloadOutcome, outcome);
        QFETCH(Failure::Cause, cause);
        QFETCH(int, code);
        QFETCH(QString, word);
        // exitCodeFor and outcomeWord are called with the same outcome and cause, so the code and
        // the word always describe the same case.
        QCOMPARE(exitCodeFor(outcome, cause), code);
        QCOMPARE(outcomeWord(outcome, cause), word);
    }
};

// Provides main() with a QCoreApplication, with no GUI, and runs every private slot of
// TestCliOptions.
QTEST_GUILESS_MAIN(TestCliOptions)
#include "test_cli_options.moc"
