#include "app/first_settings.h"

#include "app/install_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace FirstSettings {

QString fileFor(const QString &programFolder)
{
    return QDir::cleanPath(QDir(programFolder).filePath(QStringLiteral(TARNWICK_FIRST_SETTINGS_FROM_PROGRAM_FOLDER)));
}

bool provide(const QString &settingsFile, const QString &first)
{
    const QFileInfo settings(settingsFile);
    // A link that names nothing yet is the user's choice of a place too.
    if (settings.exists() || settings.isSymLink())
        return false;
    if (!QFileInfo(first).isFile())
        return false;
    // QFile::copy never writes over a file that appeared meanwhile.
    return QFile::copy(first, settingsFile);
}

} // namespace FirstSettings
