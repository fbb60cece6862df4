/*
 * Turns the tarnwick-avr arguments into an AvrCommandLine and supplies the help text.
 * parseAvrCommandLine declares every option on a QCommandLineParser, copies the paths and
 * positional image files, then checks each numeric option through readNumber and the boot address
 * against the chosen chip model. The first bad value ends parsing with a message that names the
 * option, and the caller's result is written only once every check has passed.
 */
#include "avr/avr_command_line.h"

#include <QCommandLineParser>

namespace {

bool readNumber(const QString &text, const QString &option, double minimum, double *value, QString *error)
{
    bool ok = false;
    const double number = text.toDouble(&ok);
    if (!ok || number < minimum) {
        *error = QStringLiteral("--%1: \"%2\" is not a number of at least %3").arg(option, text).arg(minimum);
        return false;
    }
    *value = number;
    return true;
}

} // namespace

QString avrHelpText()
{
    return QStringLiteral(
        "Usage: tarnwick-avr --link PATH [options] IMAGE.hex...\n"
        "\n"
        "An ATmega328P (or, with --mcu, an ATmega2560) emulated by simavr, running in\n"
        "real time, its UART0 on a pseudo-terminal. The images (a bootloader,\n"
        "optionally an application) are loaded into the flash and the chip starts in\n"
        "its boot section, as with the BOOTRST fuse programmed. Everything the chip\n"
        "sends is also copied to standard output. A test and development tool: it is\n"
        "built with the tests and is not installed.\n"
        "\n"
        "Options:\n"
        "  --link PATH            make PATH a symbolic link to the pseudo-terminal\n"
        "  --mcu NAME             the chip: atmega328p (default; 32 KiB flash, 128-byte\n"
        "                         pages, 1 KiB EEPROM) or atmega2560 (256 KiB flash,\n"
        "                         256-byte pages, 4 KiB EEPROM)\n"
        "  --baud RATE            line rate, for the pace at which received bytes reach\n"
        "                         the UART and the host (default 115200; the firmware\n"
        "                         sets the UART: give the rate it was built for)\n"
        "  --frequency HZ         clock (default 16000000)\n"
        "  --boot-start ADDRESS   reset address in bytes (default: the largest boot\n"
        "                         section, 4 KiB at 0x7000 on the ATmega328P, 8 KiB at\n"
        "                         0x3E000 on the ATmega2560)\n"
        "  --no-write-time        flash page erases and writes (4.5 ms each) and EEPROM\n"
        "                         writes (3.4 ms) take no time, as in the bare emulator\n"
        "  --fail-page-write N    the Nth flash page write (from 1) leaves a byte\n"
        "                         unprogrammed, as a worn cell would\n"
        "  --reset-after SECONDS  reset the chip this long after each time a host opens\n"
        "                         the port, like a user pressing the reset button\n"
        "  --byte-output GAP_MS   pass the UART's output to the host a byte at a time,\n"
        "                         at least GAP_MS apart (0: at the pace of the wire);\n"
        "                         default: in pieces, as a 16550 FIFO hands them on\n"
        "  --trace FILE           write every byte both ways, with times, to FILE\n"
        "  --dump-flash FILE      write the whole flash to FILE at the end\n"
        "  --dump-eeprom FILE     write the whole EEPROM to FILE at the end\n"
        "  -h, --help             print this help\n"
        "\n"
        "Signals: SIGUSR1 resets the chip; SIGINT, SIGTERM and SIGHUP end the program\n"
        "(after the dumps). What the chip sends while no host has the port open is\n"
        "lost, as on a real line.\n");
}

bool parseAvrCommandLine(const QStringList &arguments, AvrCommandLine *result, QString *error)
{
    QCommandLineParser parser;
    // With this mode a single dash also starts a long option, so "-link PATH" means the same as
    // "--link PATH".
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({"h", "help"}, "");
    const QCommandLineOption link("link", "", "PATH");
    const QCommandLineOption mcu("mcu", "", "NAME");
    const QCommandLineOption baud("baud", "", "RATE");
    const QCommandLineOption frequency("frequency", "", "HZ");
    const QCommandLineOption bootStart("boot-start", "", "ADDRESS");
    const QCommandLineOption noWriteTime("no-write-time", "");
    const QCommandLineOption failPageWrite("fail-page-write", "", "N");
    const QCommandLineOption resetAfter("reset-after", "", "SECONDS");
    const QCommandLineOption byteOutput("byte-output", "", "GAP_MS");
    const QCommandLineOption trace("trace", "", "FILE");
    const QCommandLineOption dumpFlash("dump-flash", "", "FILE");
    const QCommandLineOption dumpEeprom("dump-eeprom", "", "FILE");
    parser.addOptions({help, link, mcu, baud, frequency, bootStart, noWriteTime, failPageWrite, resetAfter, byteOutput,
                       trace, dumpFlash, dumpEeprom});
    if (!parser.parse(arguments)) {
        *error = parser.errorText();
        return false;
    }
    // Filled in a local so that *result keeps its old contents when any check below fails.
    AvrCommandLine line;
    line.helpRequested = parser.isSet(help);
    line.linkPath = parser.value(link);
    line.tracePath = parser.value(trace);
    line.flashDumpPath = parser.value(dumpFlash);
    line.eepromDumpPath = parser.value(dumpEeprom);
    line.images = parser.positionalArguments();
    // Read before --boot-start, whose address is checked against this model's flash size; without
    // --mcu the model stays the default from ChipOptions.
    if (parser.isSet(mcu)) {
        line.chip.model = findChipModel(parser.value(mcu));
        if (!line.chip.model) {
            *error = QStringLiteral("--mcu: \"%1\" is not a chip this emulator knows (%2)")
                         .arg(parser.value(mcu), chipModelNames().join(QStringLiteral(", ")));
            return false;
        }
    }
    // Scratch value shared by the numeric options; each one overwrites it before its own
    // conversion.
    double number = 0;
    if (parser.isSet(baud)) {
        if (!readNumber(parser.value(baud), "baud", 1, &number, error))
            return false;
        // The fraction is dropped: "9600.7" becomes 9600.
        line.chip.baudRate = int(number);
    }
    if (parser.isSet(frequency)) {
        // Anything under 1000 Hz is refused; the value is later truncated to a whole number of
        // hertz.
        if (!readNumber(parser.value(frequency), "frequency", 1000, &number, error))
            return false;
        line.chip.frequency = uint32_t(number);
    }
    if (parser.isSet(bootStart)) {
        bool ok = false;
        // Base 0 lets the address be given as "0x7000" (hex), with a leading 0 (octal) or in
        // decimal.
        const uint address = parser.value(bootStart).toUInt(&ok, 0);
        // On the ATmega328P (flash 0x8000) 0x7000 passes, while 0x8000 or 0x7001 is refused.
        if (!ok || address >= line.chip.model->flashSize || address % 2 != 0) {
            *error = QStringLiteral("--boot-start: \"%1\" is not an even address in the flash")
                         .arg(parser.value(bootStart));
            return false;
        }
        line.chip.resetAddress = address;
    }
    // All three times go to zero together, which ChipOptions takes as "as fast as the emulator".
    if (parser.isSet(noWriteTime))
        line.chip.pageEraseMs = line.chip.pageWriteMs = line.chip.eepromWriteMs = 0;
    if (parser.isSet(failPageWrite)) {
        if (!readNumber(parser.value(failPageWrite), "fail-page-write", 1, &number, error))
            return false;
        // Counted from 1 over the whole run, so 3 makes the third page write leave a byte
        // unprogrammed.
        line.chip.failPageWrite = int(number);
    }
    // Read straight into the field with a minimum of 0, so a given value can never collide with
    // the -1 default that means no timed reset.
    if (parser.isSet(resetAfter) && !readNumber(parser.value(resetAfter), "reset-after", 0, &line.resetAfterOpenS, error))
        return false;
    if (parser.isSet(byteOutput)) {
        if (!readNumber(parser.value(byteOutput), "byte-output", 0, &number, error))
            return false;
        // Milliseconds to microseconds: "0.5" gives 500 and "0" gives 0 (the pace of the wire);
        // when the option is absent, -1 stays and selects FIFO pieces.
        line.byteGapUs = qint64(number * 1000);
    }
    // A help request needs no image, so "-h" alone parses successfully with an empty image list.
    if (!line.helpRequested && line.images.isEmpty()) {
        *error = QStringLiteral("no image to load (give the bootloader's HEX file)");
        return false;
    }
    *result = line;
    return true;
}
