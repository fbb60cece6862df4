#pragma once

#include "cli/options/command_table.h"

#include <QString>
#include <optional>

// "Usage: tarnwick-cli [options]" and a pointer to --help: what follows an
// error of the flat form.
QString cliUsage();
// What follows an error of the command form: the command's usage and a
// pointer to its help; without a command (the first word named none), the
// usage of the commands and their names.
QString cliCommandUsage(std::optional<CliCommand> command);
// What tarnwick-cli run without arguments prints: what the program is, its
// commonest forms and a pointer to --help, in a few lines.
QString cliShortUsage();
// Everything --help and help print: the commands, the options of every
// command and those of the flat form alone, the exit statuses, examples.
QString cliHelp();
// What COMMAND --help and help COMMAND print: the command's usage, what it
// does, and its options as the option table has them, in their groups.
QString cliCommandHelp(CliCommand command);
