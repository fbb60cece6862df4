#pragma once

#include <QString>

// "Usage: tarnwick-cli [options]" and a pointer to --help.
QString cliUsage();
// Everything --help prints: the options as the option table has them, in
// their groups, between the text before and after them.
QString cliHelp();
