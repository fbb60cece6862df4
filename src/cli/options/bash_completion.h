#pragma once

#include <QString>

// The bash completion of tarnwick-cli, made from the option table at build
// time: every option's names, and for its value file names, the choices or
// nothing, as the row says.
QString bashCompletionScript();
