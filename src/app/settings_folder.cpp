#include "app/settings_folder.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

#ifdef Q_OS_UNIX
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>
#endif

namespace SettingsFolder {

namespace {

bool sameFolder(const QString &a, const QString &b)
{
    const QString canonicalA = QFileInfo(a).canonicalFilePath();
    return !canonicalA.isEmpty() && canonicalA == QFileInfo(b).canonicalFilePath();
}

#ifdef Q_OS_UNIX
bool inGroup(gid_t group)
{
    if (group == getegid())
        return true;
    const int count = getgroups(0, nullptr);
    if (count <= 0)
        return false;
    std::vector<gid_t> groups(static_cast<size_t>(count));
    const int got = getgroups(count, groups.data());
    for (int i = 0; i < got; ++i) {
        if (groups[static_cast<size_t>(i)] == group)
            return true;
    }
    return false;
}

// The home the password database gives the user who runs the program.
QString accountHome()
{
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size_t(size > 0 ? size : 16384));
    struct passwd entry {};
    struct passwd *found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir)
        return {};
    return QFile::decodeName(found->pw_dir);
}
#endif

} // namespace

QString choose(const QString &programFolder, const QString &installedFolder)
{
    const bool installed = !installedFolder.isEmpty() && sameFolder(programFolder, installedFolder);
    if (!installed && userMayWrite(programFolder))
        return programFolder;
    const QString config = userConfigFolder();
    // Without a home there is no configuration folder; the program's folder
    // is then the only place left, and a failed save names it.
    return config.isEmpty() ? programFolder : config;
}

QString userConfigFolder()
{
#ifdef Q_OS_WIN
    // %APPDATA%\Tarnwick: the window names itself "Tarnwick" before it asks.
    return QDir::toNativeSeparators(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
#else
    // Qt's own answer would take a relative XDG_CONFIG_HOME or HOME as it
    // stands, against whatever folder the program was started in.
    return userConfigFolder(ConfigPlaces{
        .xdgConfigHome = QFile::decodeName(qgetenv("XDG_CONFIG_HOME")),
        .home = QFile::decodeName(qgetenv("HOME")),
        .accountHome = accountHome(),
    });
#endif
}

QString userConfigFolder(const ConfigPlaces &places)
{
    // The folder is named after the program, whatever name Qt was given for
    // the running program: the window and tarnwick-cli share it.
    const QString name = QStringLiteral("tarnwick");
    const auto usable = [](const QString &path) { return !path.isEmpty() && QDir::isAbsolutePath(path); };
    if (usable(places.xdgConfigHome))
        return QDir::cleanPath(places.xdgConfigHome + u'/' + name);
    const QString home = usable(places.home) ? places.home
        : usable(places.accountHome)         ? places.accountHome
                                             : QString();
    return home.isEmpty() ? QString() : QDir::cleanPath(home + QStringLiteral("/.config/") + name);
}

bool userMayWrite(const QString &folder)
{
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return false;
#ifdef Q_OS_UNIX
    const QByteArray path = QFile::encodeName(folder);
    // access() also knows read-only file systems and access control lists.
    if (access(path.constData(), W_OK | X_OK) != 0)
        return false;
    struct stat status {};
    if (stat(path.constData(), &status) != 0)
        return false;
    if (status.st_uid == geteuid())
        return (status.st_mode & S_IWUSR) != 0;
    if (inGroup(status.st_gid))
        return (status.st_mode & S_IWGRP) != 0;
    return (status.st_mode & S_IWOTH) != 0;
#else
    // Windows reports a folder's write rights only through its access control
    // list; creating a file there is the one reliable test.
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral("tarnwick-XXXXXX.tmp")));
    return probe.open();
#endif
}

} // namespace SettingsFolder
