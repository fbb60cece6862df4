#pragma once

#include <QString>

// Where the settings file tarnwick.txt and the comN port links live.
//
// Beside the program when the user may write its folder: the build tree, a
// portable copy, a folder of one's own. An installed program sits in a folder
// the user may not write (/usr/bin), where a settings file could never be
// saved and every exit would report the failure; its settings live in the
// user's configuration folder instead.
namespace SettingsFolder {

// The settings folder for a program in programFolder. installedFolder is the
// folder the programs are installed into (the package's /usr/bin): a program
// running from there always uses the configuration folder, even when its user
// is root and could write there, so that no settings file or link ever lands
// among the system's programs. Empty: no such folder.
QString choose(const QString &programFolder, const QString &installedFolder);

// $XDG_CONFIG_HOME/tarnwick (normally ~/.config/tarnwick) on Linux and other
// Unix systems; the per-user application data folder on Windows. Empty when
// the user has no home to keep it in.
QString userConfigFolder();

// What the configuration folder on Unix is found from: the environment's
// XDG_CONFIG_HOME and HOME, and the home the password database gives the
// user.
struct ConfigPlaces
{
    QString xdgConfigHome;
    QString home;
    QString accountHome;
};

// $XDG_CONFIG_HOME/tarnwick, or <home>/.config/tarnwick when XDG_CONFIG_HOME
// is unset, empty or relative (the desktop's base directory rules ignore a
// relative one, and so do the other programs that read it). The home is
// $HOME, or the account's home when HOME is unset, empty or relative: a
// relative path would mean a different folder from every folder the program
// is started in. Empty when neither is an absolute path.
QString userConfigFolder(const ConfigPlaces &places);

// True when the current user may create files in folder. On Unix the mode
// bits that apply to the user must allow it too: root may write anywhere, and
// a folder made read-only is still meant to be left alone by root.
bool userMayWrite(const QString &folder);

} // namespace SettingsFolder
