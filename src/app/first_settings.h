#pragma once

#include <QString>

// The settings a new user's window starts from. As an installer would, the
// package puts a settings file beside its programs (the defaults, with the
// sample files it ships named); at a user's first start the window copies it
// into the user's settings folder and reads it from there, instead of saying
// that the user's settings file could not be loaded and starting with no
// files named.
namespace FirstSettings {

// Where the installation that holds a program in programFolder keeps the
// first settings file: <prefix>/share/tarnwick/tarnwick.txt for programs in
// <prefix>/bin. A program not installed (a build tree) has none there.
QString fileFor(const QString &programFolder);

// Copies first to settingsFile when nothing is at settingsFile yet (not even
// a link) and first is a regular file; a file of the user's own, sound or
// not, is never touched. True when the copy was made.
bool provide(const QString &settingsFile, const QString &first);

} // namespace FirstSettings
