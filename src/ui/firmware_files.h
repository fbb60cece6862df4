#pragma once

#include <QString>

class FilesRead;
class Prompt;
class RunSettings;

// Reads the files a window run is about to send, before the port opens.
//
// An ELF or S-record file becomes the Intel HEX records it converts into
// (16 data bytes each), kept in filesRead for the run to send. Any other file
// but Intel HEX makes the window ask whether to send it anyway, as it stands
// and line by line, as before (for bootloaders fed another text format): a
// binary image cut at its newline bytes would otherwise reach the bootloader
// unasked. A file that cannot be read is left to the run, which says so in
// its own words.
//
// False when the user answered No: nothing is to be sent.
bool convertFilesToSend(RunSettings &settings, FilesRead &filesRead, Prompt &prompt, const QString &title);
