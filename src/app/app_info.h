#pragma once

#include <QString>

// What the program knows about itself: its title, version and folder.
namespace AppInfo {

// The application title, used for the settings file's message boxes.
QString title();                 // "Tarnwick"
int versionMajor();
int versionMinor();
int versionRevision();
// "Tarnwick - V 2.0": the designed caption with major and minor appended.
QString captionWithVersion(const QString &designedCaption);
// "2.0.1": the version as every program, the package and the manual pages
// spell it.
QString versionText();
// "Version 2.0.1"
QString versionLine();
// The folder that holds the program file, without a trailing separator.
QString programFolder();
// Where the settings file and the comN port links live for a program in
// programFolder: that folder when the user may write it, otherwise the user's
// configuration folder (see SettingsFolder).
QString settingsFolder(const QString &programFolder);
QString settingsFolder();
// The settings file the program reads at start-up and writes at the end:
// tarnwick.txt in the settings folder. A configuration folder that does not
// exist yet is made here, so that the first exit can write the file.
QString defaultSettingsFile(const QString &programFolder);
QString defaultSettingsFile();

} // namespace AppInfo
