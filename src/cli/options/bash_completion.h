#pragma once

#include <QString>

// The bash completion of tarnwick-cli, made from the tables of commands and
// options at build time: the commands as the first word, then the names of
// the command's options (of every option in the flat form), and for an
// option's value file names, the choices or nothing, as its row says.
QString bashCompletionScript();
