// One version, spelled the same wherever a user sees it: the programs print
// AppInfo::versionText(), and the files shipped beside them must agree.

#include "app/app_info.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

namespace {

// Resolves a path against TARNWICK_SOURCE_DIR; when the variable is unset, QDir of an empty path
// is the current folder, so the path is taken relative to the working directory.
QString sourceFile(const QString &path)
{
    return QDir(qEnvironmentVariable("TARNWICK_SOURCE_DIR")).filePath(path);
}

// Returns capture group 1 of the first match in the whole file. MultilineOption lets ^ match at
// every line start, so the wanted line may sit anywhere. On failure it returns a text naming the
// file rather than an empty string, so the QCOMPARE message shows why.
QString firstMatch(const QString &path, const QString &pattern)
{
    QFile file(sourceFile(path));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("(cannot read %1)").arg(file.fileName());
    const QRegularExpressionMatch match =
        QRegularExpression(pattern, QRegularExpression::MultilineOption).match(QString::fromUtf8(file.readAll()));
    return match.hasMatch() ? match.captured(1) : QStringLiteral("(no match in %1)").arg(path);
}

} // namespace

class TestVersion : public QObject
{
    Q_OBJECT

private slots:
    void spelledOneWay_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("pattern");
        for (const char *page : {"docs/tarnwick.1", "docs/tarnwick-cli.1", "docs/tarnwick-sim.1"})
            QTest::newRow(page) << page << "^\\.TH \\S+ 1 \"[^\"]*\" \"Tarnwick ([^\"]*)\"";
        QTest::newRow("the package's changelog") << "packaging/changelog" << "^tarnwick \\(([^)]*)\\)";
        QTest::newRow("the AppStream release") << "packaging/example.quillon.tarnwick.metainfo.xml"
                                               << "<release version=\"([^\"]*)\"";
    }

    void spelledOneWay()
    {
        QFETCH(QString, path);
        QFETCH(QString, pattern);
        QCOMPARE(firstMatch(path, pattern), AppInfo::versionText());
    }

    void aboutWindowAndCaption()
    {
        QCOMPARE(AppInfo::versionLine(), "Version " + AppInfo::versionText());
        // With an empty title the caption is " - V " plus a shorter version; mid() drops those
        // five characters, e.g. " - V 1.3" leaves "1.3", so versionText must begin with "1.3.".
        QVERIFY(AppInfo::versionText().startsWith(
            AppInfo::captionWithVersion(QString()).mid(QStringLiteral(" - V ").size()) + u'.'));
    }
};

QTEST_GUILESS_MAIN(TestVersion)
#include "test_version.moc"
