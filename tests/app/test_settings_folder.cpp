// Where the settings file and the comN links live: beside the program when the
// user may write its folder, otherwise in the user's configuration folder; an
// installed program always uses the configuration folder.

#include "app/app_info.h"
#include "app/settings_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

#include <pwd.h>
#include <unistd.h>

using MakePath = std::function<QString(const QString &base)>;
Q_DECLARE_METATYPE(MakePath)
Q_DECLARE_METATYPE(SettingsFolder::ConfigPlaces)

namespace {

constexpr auto ReadOnly = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
    | QFile::ReadOther | QFile::ExeOther;
constexpr auto Writable = ReadOnly | QFile::WriteOwner;

// A temporary folder that gives its write permission back before it goes, so
// that QTemporaryDir can remove it.
struct Folder
{
    QTemporaryDir dir;
    QString path() const { return dir.path(); }
    ~Folder() { QFile::setPermissions(dir.path(), Writable); }
};

} // namespace

class TestSettingsFolder : public QObject
{
    Q_OBJECT

    QTemporaryDir m_config;

    QString configFolder() const { return m_config.filePath(QStringLiteral("tarnwick")); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_config.isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
    }

    void userMayWrite_data()
    {
        QTest::addColumn<MakePath>("make");
        QTest::addColumn<bool>("writable");
        auto withPermissions = [](QFile::Permissions permissions) -> MakePath {
            return [permissions](const QString &base) {
                QFile::setPermissions(base, permissions);
                return base;
            };
        };
        QTest::newRow("own folder") << withPermissions(Writable) << true;
        // Root could write it all the same: the mode bits decide.
        QTest::newRow("read-only folder") << withPermissions(ReadOnly) << false;
        // The owner's bits apply to the owner, whatever the others may do.
        QTest::newRow("others may write, the owner not")
            << withPermissions(ReadOnly | QFile::WriteGroup | QFile::WriteOther) << false;
        QTest::newRow("missing folder") << MakePath([](const QString &base) {
            return base + QStringLiteral("/missing");
        }) << false;
        QTest::newRow("a file, not a folder") << MakePath([](const QString &base) {
            const QString path = base + QStringLiteral("/file");
            QFile file(path);
            file.open(QIODevice::WriteOnly);
            return path;
        }) << false;
        QTest::newRow("empty path") << MakePath([](const QString &) {
            return QString();
        }) << false;
    }

    void userMayWrite()
    {
        QFETCH(MakePath, make);
        QFETCH(bool, writable);
        Folder folder;
        QVERIFY(folder.dir.isValid());
        QCOMPARE(SettingsFolder::userMayWrite(make(folder.path())), writable);
    }

    void userConfigFolder_data()
    {
        QTest::addColumn<bool>("xdgSet");
        QTest::newRow("XDG_CONFIG_HOME set") << true;
        QTest::newRow("XDG_CONFIG_HOME unset: ~/.config") << false;
    }

    void userConfigFolder()
    {
        QFETCH(bool, xdgSet);
        auto restore = qScopeGuard([this] { qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path())); });
        if (!xdgSet)
            qunsetenv("XDG_CONFIG_HOME");
        const QString expected = xdgSet ? configFolder() : QDir::homePath() + QStringLiteral("/.config/tarnwick");
        QCOMPARE(SettingsFolder::userConfigFolder(), expected);
    }

    // A relative XDG_CONFIG_HOME or HOME named a folder under whatever folder
    // the program was started in. A relative XDG_CONFIG_HOME is ignored, as
    // the desktop's base directory rules have it; a relative HOME gives way to
    // the account's home; with no absolute home there is no configuration
    // folder.
    void configFolderPlaces_data()
    {
        QTest::addColumn<SettingsFolder::ConfigPlaces>("places");
        QTest::addColumn<QString>("folder");
        const QString xdg = QStringLiteral("/srv/config");
        const QString home = QStringLiteral("/home/ada");
        const QString account = QStringLiteral("/var/lib/ada");
        using Places = SettingsFolder::ConfigPlaces;
        QTest::newRow("XDG_CONFIG_HOME") << Places{xdg, home, account} << "/srv/config/tarnwick";
        QTest::newRow("no XDG_CONFIG_HOME: HOME") << Places{{}, home, account} << "/home/ada/.config/tarnwick";
        QTest::newRow("relative XDG_CONFIG_HOME: HOME")
            << Places{QStringLiteral("config"), home, account} << "/home/ada/.config/tarnwick";
        QTest::newRow("XDG_CONFIG_HOME with ./")
            << Places{QStringLiteral("./config"), home, account} << "/home/ada/.config/tarnwick";
        QTest::newRow("relative HOME: the account's home")
            << Places{{}, QStringLiteral("ada"), account} << "/var/lib/ada/.config/tarnwick";
        QTest::newRow("no HOME: the account's home") << Places{{}, {}, account} << "/var/lib/ada/.config/tarnwick";
        QTest::newRow("both relative: the account's home")
            << Places{QStringLiteral("config"), QStringLiteral("."), account} << "/var/lib/ada/.config/tarnwick";
        QTest::newRow("HOME with a trailing slash") << Places{{}, home + u'/', account} << "/home/ada/.config/tarnwick";
        QTest::newRow("no absolute home at all")
            << Places{QStringLiteral("config"), QStringLiteral("ada"), QStringLiteral("ada")} << QString();
        QTest::newRow("nothing known") << Places{} << QString();
    }

    void configFolderPlaces()
    {
        QFETCH(SettingsFolder::ConfigPlaces, places);
        QFETCH(QString, folder);
        QCOMPARE(SettingsFolder::userConfigFolder(places), folder);
    }

    // The same from the environment of the running program.
    void relativeEnvironmentIsIgnored()
    {
        const QByteArray home = qgetenv("HOME");
        auto restore = qScopeGuard([this, home] {
            qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
            qputenv("HOME", home);
        });
        const struct passwd *account = getpwuid(geteuid());
        QVERIFY(account && account->pw_dir && account->pw_dir[0] == '/');
        qputenv("XDG_CONFIG_HOME", "config");
        qputenv("HOME", "home");
        QCOMPARE(SettingsFolder::userConfigFolder(),
                 QDir::cleanPath(QFile::decodeName(account->pw_dir) + QStringLiteral("/.config/tarnwick")));
    }

    void choose_data()
    {
        QTest::addColumn<QFile::Permissions>("permissions");
        QTest::addColumn<bool>("installedHere");
        QTest::addColumn<bool>("besideProgram");
        QTest::newRow("writable program folder") << QFile::Permissions(Writable) << false << true;
        QTest::newRow("read-only program folder") << QFile::Permissions(ReadOnly) << false << false;
        // What root sees in /usr/bin: writable, but the package's folder.
        QTest::newRow("installed folder, writable") << QFile::Permissions(Writable) << true << false;
        QTest::newRow("installed folder, read-only") << QFile::Permissions(ReadOnly) << true << false;
    }

    void choose()
    {
        QFETCH(QFile::Permissions, permissions);
        QFETCH(bool, installedHere);
        QFETCH(bool, besideProgram);
        Folder program;
        QVERIFY(program.dir.isValid());
        QVERIFY(QFile::setPermissions(program.path(), permissions));
        Folder elsewhere;
        const QString installed = installedHere ? program.path() : elsewhere.path();
        QCOMPARE(SettingsFolder::choose(program.path(), installed), besideProgram ? program.path() : configFolder());
        // No installed folder known: the folder's rights alone decide.
        if (!installedHere)
            QCOMPARE(SettingsFolder::choose(program.path(), QString()), besideProgram ? program.path() : configFolder());
    }

    // /bin and /usr/bin are one folder on a merged /usr: the program's folder
    // as the system reports it may be reached by another name.
    void installedFolderByAnotherName()
    {
        Folder base;
        const QString real = base.dir.filePath(QStringLiteral("usr-bin"));
        const QString alias = base.dir.filePath(QStringLiteral("bin"));
        QVERIFY(QDir().mkdir(real));
        QVERIFY(QFile::link(real, alias));
        QCOMPARE(SettingsFolder::choose(real, alias), configFolder());
        QCOMPARE(SettingsFolder::choose(alias, real), configFolder());
    }

    void defaultSettingsFile_data()
    {
        QTest::addColumn<QFile::Permissions>("permissions");
        QTest::addColumn<bool>("besideProgram");
        QTest::newRow("writable program folder") << QFile::Permissions(Writable) << true;
        QTest::newRow("read-only program folder") << QFile::Permissions(ReadOnly) << false;
    }

    // The configuration folder is made when it is chosen, so that the first
    // exit can write the file; a writable program folder leaves it alone.
    void defaultSettingsFile()
    {
        QFETCH(QFile::Permissions, permissions);
        QFETCH(bool, besideProgram);
        QVERIFY(!QFileInfo::exists(configFolder()) || QDir(configFolder()).removeRecursively());
        Folder program;
        QVERIFY(QFile::setPermissions(program.path(), permissions));
        const QString folder = besideProgram ? program.path() : configFolder();
        QCOMPARE(AppInfo::defaultSettingsFile(program.path()), folder + QStringLiteral("/tarnwick.txt"));
        QCOMPARE(AppInfo::settingsFolder(program.path()), folder);
        QCOMPARE(QFileInfo(configFolder()).isDir(), !besideProgram);
    }
};

QTEST_GUILESS_MAIN(TestSettingsFolder)
#include "test_settings_folder.moc"
