#pragma once

#include "app/settings.h"

#include <QString>

#include <functional>

// The settings file: sixteen lines, CR LF after each, in the order of
// SettingRole (the file lines of the settings table). Numbers in decimal,
// texts between double quotes, unchanged. Texts are UTF-8; a file whose texts
// are not valid UTF-8 (an 8-bit code page from another system) is read as
// Latin-1, one character per byte, and a save over such a file writes Latin-1
// again while every text fits, so that it keeps its bytes.

// Writes the sixteen values to path. The file is written to a temporary file
// in the same folder and replaces the old one only once every line is on disk,
// so a failed save leaves the previous file as it was. Links are followed; only
// a regular file is ever replaced. Throws Failure, naming the path, and writes
// nothing when the path (after its links) names a folder, a pipe, a device or a
// socket, when the file cannot be written, or when a value cannot be stored in
// the format (a list position or check state out of range, a text with a line
// break, a NUL or a character the encoding cannot hold) -- such a file would not
// read back as the values that were saved.
void writeSettingsFile(const QString &path, const Settings &settings);

// Reads the sixteen values from path. onValue, when given, is called after each
// value has been taken and checked, in file order, with the record so far
// (values not read yet hold their defaults), so a window can show each value as
// it is read. Throws Failure, naming the path, when the file cannot be opened
// or when it does not hold sixteen acceptable values; the values passed to
// onValue before the failure are then not a complete record.
Settings readSettingsFile(const QString &path,
                          const std::function<void(SettingRole, const Settings &)> &onValue = {});

// The texts of the two message boxes that report a failed load or save.
QString loadFailureMessage(const QString &path);
QString saveFailureMessage(const QString &path);
