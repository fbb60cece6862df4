// The window program as a user starts it from a terminal: the options it
// answers without a display, and a display that is missing or does not
// answer.

#include "app/app_info.h"
#include "hex/file_format.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

namespace {

QString windowProgram()
{
    return QDir(qEnvironmentVariable("TARNWICK_BUILD_DIR", QDir::currentPath())).filePath(QStringLiteral("tarnwick"));
}

// The environment of a terminal with no graphical session: no display, and
// Qt left to choose its platform as it would for a user.
QProcessEnvironment withoutDisplay()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    return environment;
}

struct Run
{
    int exitCode = -1;
    QProcess::ExitStatus status = QProcess::CrashExit;
    QByteArray out;
    QByteArray err;
};

Run runWindowProgram(const QStringList &arguments, const QProcessEnvironment &environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(windowProgram(), arguments);
    Run run;
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        run.err = "did not end";
        return run;
    }
    run.exitCode = process.exitCode();
    run.status = process.exitStatus();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

} // namespace

class TestWindowProgram : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY2(QFileInfo::exists(windowProgram()), qPrintable(windowProgram())); }

    // --help and --version print and end, display or none.
    void answersWithoutADisplay_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("expected");
        QTest::newRow("--help") << QStringList{"--help"} << "Usage: tarnwick [--help | --version | --check-display]\n";
        QTest::newRow("-h") << QStringList{"-h"} << "Usage: tarnwick";
        QTest::newRow("--version") << QStringList{"--version"} << "tarnwick " + AppInfo::versionText() + "\n";
        QTest::newRow("--version after a Qt option") << QStringList{"-style", "fusion", "--version"}
                                                     << "tarnwick " + AppInfo::versionText() + "\n";
    }

    void answersWithoutADisplay()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, expected);
        const Run run = runWindowProgram(arguments, withoutDisplay());
        QCOMPARE(run.status, QProcess::NormalExit);
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.out.startsWith(expected.toUtf8()), run.out.constData());
        QCOMPARE(run.err, QByteArray());
    }

    // The help names the formats the window sends: Intel HEX, and ELF and
    // S-record files, which it converts before the port opens. A raw binary
    // image it does not take (it asks whether to send the file as it
    // stands).
    void helpNamesTheFormatsTaken_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("named");
        for (const FileFormat format : {FileFormat::IntelHex, FileFormat::Elf, FileFormat::SRecord})
            QTest::newRow(qPrintable(formatName(format))) << formatName(format) << true;
        QTest::newRow("raw binary") << "binary" << false;
    }
    void helpNamesTheFormatsTaken()
    {
        QFETCH(QString, format);
        QFETCH(bool, named);
        const Run run = runWindowProgram({"--help"}, withoutDisplay());
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(QString::fromUtf8(run.out).contains(format) == named, run.out.constData());
    }

    // No display, or one that does not answer: one line that says so, exit
    // status 1, no abort (and so no core dump).
    void noDisplayIsOneLine_data()
    {
        QTest::addColumn<QString>("display");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("named");
        QTest::newRow("DISPLAY unset") << QString() << QStringList() << "no display";
        QTest::newRow("DISPLAY unset, --check-display") << QString() << QStringList{"--check-display"}
                                                        << "no display";
        // A display number no X server here uses.
        QTest::newRow("a display that does not answer") << ":97" << QStringList() << "DISPLAY=:97";
    }

    void noDisplayIsOneLine()
    {
        QFETCH(QString, display);
        QFETCH(QStringList, arguments);
        QFETCH(QString, named);
        QProcessEnvironment environment = withoutDisplay();
        if (!display.isEmpty())
            environment.insert(QStringLiteral("DISPLAY"), display);
        const Run run = runWindowProgram(arguments, environment);
        QCOMPARE(run.status, QProcess::NormalExit);
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.startsWith("tarnwick: cannot open the window: "), run.err.constData());
        QVERIFY2(run.err.contains(named.toUtf8()), run.err.constData());
        QVERIFY2(run.err.endsWith("tarnwick-cli downloads without one\n"), run.err.constData());
        QCOMPARE(run.err.count('\n'), 1);
        QCOMPARE(run.out, QByteArray());
    }

    // A script asks before choosing the window over the command line.
    void checkDisplayWhereTheWindowCanOpen()
    {
        QProcessEnvironment environment = withoutDisplay();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        const Run run = runWindowProgram({"--check-display"}, environment);
        QCOMPARE(run.status, QProcess::NormalExit);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, QByteArray("tarnwick: the window can open (offscreen)\n"));
    }

    void unknownOptionIsRefused()
    {
        const Run run = runWindowProgram({"--flash", "app.hex"}, withoutDisplay());
        QCOMPARE(run.status, QProcess::NormalExit);
        QCOMPARE(run.exitCode, 64);
        QCOMPARE(run.err, QByteArray("tarnwick: unknown option --flash (tarnwick --help lists the options)\n"));
    }
};

QTEST_GUILESS_MAIN(TestWindowProgram)
#include "test_window_program.moc"
