// The settings file an installation gives a new user: found beside the
// programs as the package lays them out, and copied only where the user has
// nothing yet.

#include "app/first_settings.h"
#include "support/file_helpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace {

const QByteArray First = "the installation's first settings\r\n";
const QByteArray Own = "the user's own settings\r\n";

// What a test puts at the settings file's place; false when it cannot.
using Place = std::function<bool(const QString &path)>;

// What is at a path, for comparing before and after.
QString placeOf(const QString &path)
{
    const QFileInfo info(path);
    if (info.isSymLink())
        return QStringLiteral("link to ") + info.symLinkTarget() + (info.exists() ? QString() : QStringLiteral(" (none)"));
    if (info.isDir())
        return QStringLiteral("folder");
    if (info.isFile())
        return QStringLiteral("file: ") + QString::fromLatin1(readFile(path));
    return QStringLiteral("nothing");
}

} // namespace

Q_DECLARE_METATYPE(Place)

class TestFirstSettings : public QObject
{
    Q_OBJECT

private slots:
    // The package puts the programs in <prefix>/bin and the file in
    // <prefix>/share/tarnwick.
    void besideTheInstallation()
    {
        QCOMPARE(FirstSettings::fileFor(QStringLiteral("/usr/bin")), QStringLiteral("/usr/share/tarnwick/tarnwick.txt"));
        QCOMPARE(FirstSettings::fileFor(QStringLiteral("/tmp/unpacked/usr/bin")),
                 QStringLiteral("/tmp/unpacked/usr/share/tarnwick/tarnwick.txt"));
    }

    void copiedOnlyForANewUser_data()
    {
        QTest::addColumn<Place>("userHas");  // makes what is at the settings file's place
        QTest::addColumn<bool>("installed"); // the first settings file is there
        QTest::addColumn<bool>("copied");
        const Place nothing = [](const QString &) { return true; };
        const Place ownFile = [](const QString &path) { return writeFile(path, Own); };
        const Place danglingLink = [](const QString &path) {
            return QFile::link(QFileInfo(path).dir().filePath(QStringLiteral("elsewhere.txt")), path);
        };
        const Place folder = [](const QString &path) { return QDir().mkdir(path); };
        QTest::newRow("nothing yet: copied") << nothing << true << true;
        QTest::newRow("nothing yet, nothing installed") << nothing << false << false;
        QTest::newRow("a file of one's own: kept") << ownFile << true << false;
        QTest::newRow("a link to a file not made yet: kept") << danglingLink << true << false;
        QTest::newRow("a folder in its place: left alone") << folder << true << false;
    }
    void copiedOnlyForANewUser()
    {
        QFETCH(Place, userHas);
        QFETCH(bool, installed);
        QFETCH(bool, copied);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString first = dir.filePath(QStringLiteral("first.txt"));
        const QString settings = dir.filePath(QStringLiteral("tarnwick.txt"));
        if (installed)
            QVERIFY(writeFile(first, First));
        QVERIFY(userHas(settings));
        const QString before = placeOf(settings);

        QCOMPARE(FirstSettings::provide(settings, first), copied);
        if (copied)
            QCOMPARE(readFile(settings), First);
        else
            QCOMPARE(placeOf(settings), before);
        if (installed)
            QCOMPARE(readFile(first), First);
    }
};

QTEST_GUILESS_MAIN(TestFirstSettings)
#include "test_first_settings.moc"
