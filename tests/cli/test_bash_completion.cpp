// The bash completion of tarnwick-cli as the build made it from the option
// table, run by bash: every option the help lists is offered, with the
// arguments the help names.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

QString program()
{
    return qEnvironmentVariable("TARNWICK_BUILD_DIR") + QStringLiteral("/tarnwick-cli");
}

QString completionScript()
{
    return qEnvironmentVariable("TARNWICK_BUILD_DIR") + QStringLiteral("/packaging/tarnwick-cli.bash-completion");
}

// What bash offers for the command line program + words, the last word being
// the one under the cursor; run in folder.
QStringList complete(const QStringList &words, const QString &folder = QDir::currentPath())
{
    QProcess bash;
    bash.setWorkingDirectory(folder);
    bash.start(QStringLiteral("bash"),
               QStringList{QStringLiteral("-c"),
                           QStringLiteral("source \"$1\"; shift; COMP_WORDS=(\"$@\"); "
                                          "COMP_CWORD=$(( ${#COMP_WORDS[@]} - 1 )); _tarnwick_cli; "
                                          "printf '%s\\n' \"${COMPREPLY[@]}\""),
                           QStringLiteral("bash"), completionScript(), program()}
                   + words);
    if (!bash.waitForFinished(20000) || bash.exitCode() != 0)
        return {QStringLiteral("<bash failed: %1>").arg(QString::fromLocal8Bit(bash.readAllStandardError()))};
    QStringList offered = QString::fromLocal8Bit(bash.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    offered.sort();
    return offered;
}

QString help()
{
    QProcess cli;
    cli.start(program(), {QStringLiteral("--help")});
    cli.waitForFinished(20000);
    return QString::fromLocal8Bit(cli.readAllStandardOutput());
}

} // namespace

class TestBashCompletion : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(QFile::exists(completionScript()), qPrintable(completionScript()));
        QVERIFY2(QFile::exists(program()), qPrintable(program()));
    }

    void everyOptionOfTheHelp()
    {
        QStringList expected;
        static const QRegularExpression option(QStringLiteral("^ +(?:(-\\w), )?(--[a-z][a-z-]*)"),
                                               QRegularExpression::MultilineOption);
        for (const QRegularExpressionMatch &match : option.globalMatch(help())) {
            expected << match.captured(2);
            if (match.hasCaptured(1) && !match.captured(1).isEmpty())
                expected << match.captured(1);
        }
        QVERIFY(expected.contains(QStringLiteral("--flash")));
        QVERIFY(expected.contains(QStringLiteral("-f")));
        // Each once: the help also names options inside the texts of others
        // ("best with --wait").
        expected.removeDuplicates();
        std::sort(expected.begin(), expected.end());
        QStringList longOnes = expected.filter(QRegularExpression(QStringLiteral("^--")));
        QCOMPARE(complete({QStringLiteral("--")}), longOnes);
        QCOMPARE(complete({QStringLiteral("-")}), expected);
    }

    void words_data()
    {
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<QStringList>("offered");
        QTest::newRow("an option's name") << QStringList{"--ba"} << QStringList{"--baud"};
        QTest::newRow("after other options") << QStringList{"-q", "--port", "2", "--on"} << QStringList{"--on-error"};
        QTest::newRow("the rates of --baud") << QStringList{"--baud", ""}
                                             << QStringList{"115200", "1200", "14400", "19200", "2400",
                                                            "38400", "4800", "56000", "57600", "9600"};
        QTest::newRow("a rate begun, short option") << QStringList{"-b", "11"} << QStringList{"115200"};
        QTest::newRow("record sizes") << QStringList{"--record-bytes", "2"} << QStringList{"255"};
        QTest::newRow("the end waits") << QStringList{"--full"} << QStringList{"--full-end-wait"};
        QTest::newRow("the choices of --on-error") << QStringList{"--on-error", ""}
                                                   << QStringList{"continue", "stop"};
        QTest::newRow("the lines of --reset") << QStringList{"--reset", "dtr"}
                                              << QStringList{"dtr", "dtr-inverted"};
        QTest::newRow("a Com number")
            << QStringList{"--port", ""} << QStringList{"1", "2", "3", "4", "5", "6", "7", "8"};
        QTest::newRow("a firmware file") << QStringList{"--flash", "app"} << QStringList{"app.eep", "app.hex"};
        QTest::newRow("a settings file, short option") << QStringList{"-s", "b"} << QStringList{"board.txt"};
        QTest::newRow("a device path") << QStringList{"-p", "./app.h"} << QStringList{"./app.hex"};
        QTest::newRow("a protocol text: nothing") << QStringList{"--ready-char", ""} << QStringList{};
        QTest::newRow("not an option: nothing") << QStringList{"app"} << QStringList{};
    }

    void words()
    {
        QFETCH(QStringList, words);
        QFETCH(QStringList, offered);
        QTemporaryDir folder;
        for (const char *name : {"app.hex", "app.eep", "board.txt"}) {
            QFile file(folder.filePath(QString::fromLatin1(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QCOMPARE(complete(words, folder.path()), offered);
    }
};

QTEST_GUILESS_MAIN(TestBashCompletion)
#include "test_bash_completion.moc"
