#pragma once

#include <QString>

// "Usage: tarnwick-cli [options]" and a pointer to --help.
QString cliUsage();
// What tarnwick-cli run without arguments prints: what the program is, its
// commonest forms and a pointer to --help, in a few lines.
QString cliShortUsage();
// Everything --help prints: the options as the option table has them, in
// their groups, between the text before and after them.
QString cliHelp();
