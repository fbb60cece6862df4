/*
 * Scans the window program's arguments for its own options and writes the --help text. The first
 * --help or --version ends the scan; --check-display is noted and the scan goes on; any other
 * argument starting with two dashes ends it as refused, and everything else is passed over.
 */
#include "ui/window_command_line.h"

#include <cstring>

WindowCommandLine WindowCommandLine::parse(int argc, char **argv)
{
    WindowCommandLine line;
    // Index 0 is the program name; with nothing after it the action stays Window.
    for (int i = 1; i < argc; ++i) {
        const char *argument = argv[i];
        // A later argument is never looked at: "-h --foo" gives Help.
        if (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0) {
            line.action = Action::Help;
            return line;
        }
        if (std::strcmp(argument, "--version") == 0 || std::strcmp(argument, "-V") == 0) {
            line.action = Action::Version;
            return line;
        }
        if (std::strcmp(argument, "--check-display") == 0) {
            line.action = Action::CheckDisplay;
            continue;
        }
        // Qt's own options (-platform, -display, -style ...) and what a
        // desktop entry may add stay Qt's: only our own long options are
        // checked.
        if (std::strncmp(argument, "--", 2) == 0) {
            // This wins over an earlier --check-display: "--check-display --foo" gives Refused
            // with refused set to "--foo".
            line.action = Action::Refused;
            line.refused = QString::fromLocal8Bit(argument);
            return line;
        }
    }
    return line;
}

QString windowHelpText()
{
    return QStringLiteral(
        "Usage: tarnwick [--help | --version | --check-display]\n"
        "The window of Tarnwick: downloads firmware (Intel HEX, ELF or S-record files)\n"
        "into a microcontroller through its serial bootloader. Everything else is set\n"
        "in the window.\n"
        "\n"
        "  -h, --help         show this help and exit\n"
        "  -V, --version      show the version and exit\n"
        "  --check-display    exit 0 when the window can open on this display, 1 when\n"
        "                     not (saying why), without opening it\n"
        "\n"
        "Without a display, tarnwick-cli downloads from a terminal (tarnwick-cli --help).\n"
        "Manual: man tarnwick\n");
}
