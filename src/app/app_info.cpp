/*
 * Answers the program's title and version from build-time constants, and finds where its settings
 * live: the settings folder comes from SettingsFolder::choose, given the program's folder and the
 * installed program folder, and the settings file is tarnwick.txt inside it.
 */
#include "app/app_info.h"

#include "app/install_paths.h"
#include "app/settings_folder.h"
#include "app/version.h"

#include <QCoreApplication>
#include <QDir>

namespace AppInfo {

QString title()
{
    return QStringLiteral("Tarnwick");
}

int versionMajor()
{
    return TARNWICK_VERSION_MAJOR;
}

int versionMinor()
{
    return TARNWICK_VERSION_MINOR;
}

int versionRevision()
{
    return TARNWICK_VERSION_REVISION;
}

QString captionWithVersion(const QString &designedCaption)
{
    // Only major and minor appear: with version 2.0.1, a caption "Tarnwick" becomes "Tarnwick - V
    // 2.0".
    return designedCaption + QStringLiteral(" - V ") + QString::number(versionMajor()) + u'.'
        + QString::number(versionMinor());
}

QString versionText()
{
    return QStringLiteral("%1.%2.%3").arg(versionMajor()).arg(versionMinor()).arg(versionRevision());
}

QString versionLine()
{
    return QStringLiteral("Version ") + versionText();
}

QString programFolder()
{
    return QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
}

QString settingsFolder(const QString &programFolder)
{
    return SettingsFolder::choose(programFolder, QStringLiteral(TARNWICK_INSTALLED_PROGRAM_FOLDER));
}

QString settingsFolder()
{
    return settingsFolder(programFolder());
}

QString defaultSettingsFile(const QString &programFolder)
{
    const QString folder = settingsFolder(programFolder);
    // The program's own folder already exists, so only a different folder may need making, before
    // the first exit writes the file there.
    if (folder != programFolder)
        QDir().mkpath(folder);
    return folder + QDir::separator() + QStringLiteral("tarnwick.txt");
}

QString defaultSettingsFile()
{
    return defaultSettingsFile(programFolder());
}

} // namespace AppInfo
