#pragma once

#include <QString>

// Words that come from elsewhere (the system's, a driver's, a database
// server's) as one line of a message of ours: each run of line ends, tabs and
// spaces in them becomes one space, and none is left at either end. They
// often end with a line end, and a server's may hold a second, indented line;
// in a message they would break it (before a closing parenthesis, say), and
// the command line would show them escaped.
QString oneLine(const QString &text);
