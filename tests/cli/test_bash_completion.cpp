// The bash completion of tarnwick-cli as the build made it from the tables
// of commands and options, run by bash: the commands as the first word, every
// option the helps list in the flat form, after a command the options its
// help lists, with the arguments the help names.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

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

// What the program prints for arguments ("--help", "flash --help").
QString help(const QStringList &arguments)
{
    QProcess cli;
    cli.start(program(), arguments);
    cli.waitForFinished(20000);
    return QString::fromLocal8Bit(cli.readAllStandardOutput());
}

const QStringList Commands{"flash", "help", "history", "monitor", "ports", "settings", "station"};

// The option names a help heads its options with, "-f" and "--flash", each
// once and sorted: the headings start at the third column, and the texts
// after them, which name other options too ("best with --wait"), further
// right.
QStringList optionsOfHelp(const QString &text)
{
    QStringList names;
    static const QRegularExpression option(QStringLiteral("^  (?:(-\\w), )?(--[a-z][a-z-]*)"),
                                           QRegularExpression::MultilineOption);
    for (const QRegularExpressionMatch &match : option.globalMatch(text)) {
        names << match.captured(2);
        if (match.hasCaptured(1) && !match.captured(1).isEmpty())
            names << match.captured(1);
    }
    names.removeDuplicates();
    std::sort(names.begin(), names.end());
    return names;
}

QStringList longOnes(const QStringList &names)
{
    return names.filter(QRegularExpression(QStringLiteral("^--")));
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

    // The flat form takes every option: those --help lists and those of
    // every command's help.
    void everyOptionOfTheHelp()
    {
        QString helps = help({QStringLiteral("--help")});
        for (const QString &command : Commands)
            helps += help({command, QStringLiteral("--help")});
        const QStringList expected = optionsOfHelp(helps);
        QVERIFY(expected.contains(QStringLiteral("--flash")));
        QVERIFY(expected.contains(QStringLiteral("-f")));
        QVERIFY(expected.contains(QStringLiteral("--list-ports")));
        QCOMPARE(complete({QStringLiteral("--")}), longOnes(expected));
        QCOMPARE(complete({QStringLiteral("-")}), expected);
    }

    // After a command, the options its help lists, and no other.
    void optionsOfEachCommand_data()
    {
        QTest::addColumn<QString>("command");
        for (const QString &command : Commands)
            QTest::newRow(qPrintable(command)) << command;
    }

    void optionsOfEachCommand()
    {
        QFETCH(QString, command);
        const QStringList expected = optionsOfHelp(help({command, QStringLiteral("--help")}));
        QVERIFY(expected.contains(QStringLiteral("--help")));
        QCOMPARE(complete({command, QStringLiteral("-")}), expected);
        QCOMPARE(complete({command, QStringLiteral("-q"), QStringLiteral("--")}), longOnes(expected));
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
        QTest::newRow("the commands as the first word") << QStringList{""} << Commands;
        QTest::newRow("a command begun") << QStringList{"st"} << QStringList{"station"};
        QTest::newRow("the commands of help") << QStringList{"help", "s"} << QStringList{"settings", "station"};
        QTest::newRow("a command's option begun") << QStringList{"monitor", "--mon"}
                                                  << QStringList{"--monitor-baud", "--monitor-timestamps"};
        QTest::newRow("an option of another command: nothing") << QStringList{"history", "--fla"} << QStringList{};
        QTest::newRow("a value after a command") << QStringList{"flash", "-p", "1", "-b", "11"}
                                                 << QStringList{"115200"};
        QTest::newRow("the file of settings") << QStringList{"settings", "--port", "2", "b"}
                                              << QStringList{"board.txt"};
        QTest::newRow("no command after the first word") << QStringList{"flash", "st"} << QStringList{};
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
