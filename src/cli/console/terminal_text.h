#pragma once

#include <QString>

// A text as it may be shown on a terminal: names the user gave (files,
// ports) can hold control characters that a terminal would obey (an escape
// sequence that clears the screen or retitles the window, a carriage return
// that overwrites the line, a line break that starts a line of its own).
// Each one is shown as an escape instead: \n, \r, \t, \xNN for the other
// C0 characters and DEL, \uNNNN for the C1 ones, and \xNN for a byte of a
// file name that is not UTF-8 (see platform/file_name.h). Everything else
// stays as it is, so a text without such characters is unchanged.
QString terminalText(const QString &text);
