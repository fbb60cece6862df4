#pragma once

#include "app/settings.h"

#include <QList>
#include <QString>

#include <span>

// Everything the program knows about each of the sixteen settings, one row a
// setting. The record, the settings file, the window, its RestoreDefaults and
// the command line of tarnwick-cli all read it, so a setting is described in
// this one place.
struct SettingRow
{
    enum class Kind {
        ListPosition, // a list's chosen entry, counted from 0; -1 for none
        FileName,     // the path of a firmware file
        ProtocolText, // characters of the bootloader protocol
        CheckState,   // a check box: 0 clear, 1 ticked, 2 greyed
    };

    SettingRole role;
    Kind kind;
    // Its line in the settings file, 1 to 16.
    int fileLine;
    // The window's control that shows it, by the control's object name; the
    // window finds its own widget by this name.
    const char *control;
    // How messages name it ("the baud rate position 12 is not one of ...").
    const char *name;
    // The long option of tarnwick-cli that sets it; nullptr when it has none
    // of its own (the check boxes follow --flash and --eeprom).
    const char *option;
    // Protocol texts: what it is on the line, as --help explains it.
    const char *meaning;
    // Where the record keeps it: a text or a number, the other one null.
    QString Settings::*text;
    int Settings::*number;
    // Texts: the default (plain ASCII). Numbers: the default and the values
    // the setting accepts.
    const char *defaultText;
    int defaultNumber;
    int lowest;
    int highest;

    bool isText() const { return kind == Kind::FileName || kind == Kind::ProtocolText; }
    QString defaultValueText() const { return QString::fromLatin1(defaultText); }
    QString optionName() const { return QString::fromLatin1(option); }
};

// The sixteen rows in the order the window shows them, frame by frame and top
// to bottom: the connection, the start characters, the file characters, then
// the two file rows.
std::span<const SettingRow> settingTable();

const SettingRow &settingRow(SettingRole role);

// The rows in the order of the settings file's lines.
const QList<const SettingRow *> &settingsFileRows();
