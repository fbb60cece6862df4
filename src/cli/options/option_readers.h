#pragma once

#include "app/settings.h"

#include <QString>
#include <QStringList>

struct CliOptions;

// How the values of the download's own options become CliOptions: one
// function per option, which checks its values and keeps them (beside the
// parser, in cli_options.cpp). Each takes the values in the order given and
// returns an error for the user as one line, or nothing.

// Every value must name a port; the last one is the run's, all of them in
// order are the boards of a station.
QString readPortOption(const QStringList &values, CliOptions &options);
QString readBaudOption(const QStringList &values, CliOptions &options);
QString readOnErrorOption(const QStringList &values, CliOptions &options);
QString readSettingsOption(const QStringList &values, CliOptions &options);
// After --port and --baud: a settings file holds neither a device nor a rate
// beyond the window's list.
QString readWriteSettingsOption(const QStringList &values, CliOptions &options);
QString readFlashOption(const QStringList &values, CliOptions &options);
QString readEepromOption(const QStringList &values, CliOptions &options);
QString readProtocolOption(SettingRole role, const QStringList &values, CliOptions &options);

// Keeps the file named by the last value of option in file; an empty name
// names no file.
QString readNamedFile(const QString &option, const QStringList &values, QString &file);

// The window's rates, "1200, 2400, ..., 115200".
QString baudRateListText();
