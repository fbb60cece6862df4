/*
 * Tests reading and writing the settings file: round trips, the exact bytes written, how loosely
 * written files are read, each way a read or a save fails, what a save does to the file it
 * replaces (links, permissions, owner, special files, a full disk), text encodings and the two
 * failure messages. Most rows start from DefaultsFile, split into its lines, and change one or a
 * few lines, so each case differs from the defaults only where it means to. Settings{} stands for
 * the defaults throughout: it writes exactly DefaultsFile and is what DefaultsFile reads back as.
 */
#include "app/settings.h"
#include "app/settings_file.h"
#include "platform/failure.h"
#include "support/file_helpers.h"
#include "support/full_disk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <functional>

#include <sys/stat.h>
#include <unistd.h>

// QFETCH and the data columns need the type registered with the meta-type system; Settings and
// PathStep both travel as column values.
Q_DECLARE_METATYPE(Settings)

// Makes or checks something at a path in a test's folder.
using PathStep = std::function<bool(const QString &)>;
Q_DECLARE_METATYPE(PathStep)

namespace {

// The file the program writes for the default settings, byte for byte.
const QByteArray DefaultsFile = QByteArray::fromHex(
    "30 0D 0A 35 0D 0A 22 22 0D 0A 22 40 26 24 22 0D 0A 22 3F 22 0D 0A 22 24 22 0D 0A 22 5E 22 "
    "0D 0A 22 25 22 0D 0A 22 23 22 0D 0A 22 40 22 0D 0A 22 2D 22 0D 0A 22 7E 22 0D 0A 22 22 0D "
    "0A 22 2A 22 0D 0A 30 0D 0A 31 0D 0A");

QList<QByteArray> defaultLines()
{
    // Splitting at LF leaves one empty piece after the final LF, and every other piece still ends
    // in its CR; what remains is the sixteen values' lines, with no line ends.
    QList<QByteArray> lines = DefaultsFile.split('\n');
    lines.removeLast(); // after the last LF
    for (QByteArray &line : lines)
        line.chop(1); // the CR
    return lines;
}

// Every line gets the ending after it, the last one included: {"a", "b"} with "\n" gives "a\nb\n".
QByteArray joined(const QList<QByteArray> &lines, const QByteArray &ending = "\r\n")
{
    QByteArray content;
    for (const QByteArray &line : lines)
        content += line + ending;
    return content;
}

// The defaults file with line `number` (1-based) replaced.
QByteArray defaultsWithLine(int number, const QByteArray &replacement)
{
    QList<QByteArray> lines = defaultLines();
    lines[number - 1] = replacement;
    return joined(lines);
}


// Compares value by value, so a failure names the setting that differs.
void compareSettings(const Settings &actual, const Settings &expected)
{
    // Texts are compared first, one role at a time, so a failure names the first differing value
    // by its 1-based place in the file; the final == then catches any difference that text() does
    // not show.
    for (int index = 0; index < SettingCount; ++index) {
        const auto role = static_cast<SettingRole>(index);
        if (actual.text(role) != expected.text(role))
            QFAIL(qPrintable(QStringLiteral("value %1: got \"%2\", expected \"%3\"")
                                 .arg(index + 1)
                                 .arg(actual.text(role), expected.text(role))));
    }
    QVERIFY(actual == expected);
}

// Reads path; a failure fails the test with its reason.
Settings readOrFail(const QString &path)
{
    try {
        return readSettingsFile(path);
    } catch (const Failure &failure) {
        // qFail marks the test failed but does not leave it; the caller gets the defaults and
        // checks currentTestFailed where going on would only add misleading failures.
        QTest::qFail(qPrintable(failure.reason()), __FILE__, __LINE__);
        return {};
    }
}

Settings withText(SettingRole role, const QString &text, Settings settings = {})
{
    // Taking settings by value lets calls nest: each call changes one role of its own copy,
    // starting from the defaults when none is given.
    settings.setText(role, text);
    return settings;
}

Settings withNumber(SettingRole role, int value, Settings settings = {})
{
    settings.setNumber(role, value);
    return settings;
}

} // namespace

class TestSettingsFile : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data()
    {
        QTest::addColumn<Settings>("settings");
        QTest::addColumn<QString>("fileName");

        // File names with a comma or a blank are also tried, as the name given to
        // writeSettingsFile.
        QTest::newRow("defaults") << Settings{} << "tarnwick.txt";

        Settings paths;
        paths.comPortIndex = 7;
        paths.baudRateIndex = 9;
        // A comma separates two values on one line when read (see "two values on one line"), so
        // these paths only come back whole if they are written inside quotes.
        paths.applicationFile = QStringLiteral("/home/ann/board, rev 2/app,final.hex");
        paths.eepromFile = QStringLiteral("C:\\Projects\\a,b\\data.eep");
        paths.eepromCheck = 1;
        paths.flashCheck = 0;
        QTest::newRow("paths with commas") << paths << "settings, copy.txt";

        Settings quotes;
        // A quote inside a text is written as it is, between the outer quotes (see exactBytes), so
        // these rows check that the reader still gives each one back, a lone quote included.
        quotes.checksumErrorChar = QStringLiteral("\"");
        quotes.lineCompleteChar = QStringLiteral("\"\"");
        quotes.startDownloadSequence = QStringLiteral("a\"b");
        quotes.pageErrorChar = QStringLiteral("\", \"");
        quotes.applicationFile = QStringLiteral("\"quoted\" name.hex");
        // Blanks after a quote, at the end of a value, must survive; blanks outside the quotes are
        // dropped when read.
        quotes.eepromFile = QStringLiteral("x\"   ");
        QTest::newRow("values with double quotes") << quotes << "quotes.txt";

        Settings empty;
        for (int index = 0; index < SettingCount; ++index)
            empty.setText(static_cast<SettingRole>(index), QString());
        // -1 is the lowest position the reader takes for both lists; -2 fails (see readFailures).
        empty.comPortIndex = -1;
        empty.baudRateIndex = -1;
        QTest::newRow("empty values, no list entry") << empty << "empty.txt";

        // 2 is the greyed state, the highest a check box takes; 3 fails both ways.
        QTest::newRow("check box greyed")
            << withNumber(SettingRole::EepromCheck, 2, withNumber(SettingRole::FlashCheck, 2))
            << "grey.txt";

        Settings blanks;
        blanks.bootloaderReadyChar = QStringLiteral(" ");
        blanks.jumpToBootloaderCommand = QStringLiteral("  $ ,");
        // A leading tab must survive inside the quotes, though a tab before a number is dropped
        // when read.
        blanks.eepromWriteChar = QStringLiteral("\t*");
        QTest::newRow("blanks and commas in protocol fields") << blanks << "blanks.txt";

        QTest::newRow("non-ASCII text")
            << withText(SettingRole::ApplicationFile, QStringLiteral("/tmp/Größe/€.hex"))
            << "umlaut.txt";
    }

    void roundTrip()
    {
        QFETCH(Settings, settings);
        QFETCH(QString, fileName);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(fileName);
        writeSettingsFile(path, settings);
        compareSettings(readOrFail(path), settings);
        // A bad read stops the test here: rewriting from it would add a second failure that says
        // nothing new.
        if (QTest::currentTestFailed())
            return;
        // Written again, the file does not change.
        const QByteArray first = readFile(path);
        // Saving what was read must give the same bytes, so repeated saves never change the file.
        writeSettingsFile(path, readOrFail(path));
        QCOMPARE(readFile(path), first);
    }

    void exactBytes_data()
    {
        QTest::addColumn<Settings>("settings");
        QTest::addColumn<QByteArray>("bytes");

        QTest::newRow("defaults") << Settings{} << DefaultsFile;

        Settings other;
        other.comPortIndex = -1;
        other.baudRateIndex = 9;
        other.applicationFile = QStringLiteral("a,b");
        other.checksumErrorChar = QStringLiteral("\"");
        other.eepromCheck = 2;
        other.flashCheck = 0;
        // The position -1 keeps its sign, a check box's 2 is written as 2, and a lone quote in a
        // text sits between the outer quotes, giving three in a row.
        QTest::newRow("negative position, quote unescaped")
            << other
            << QByteArray("-1\r\n9\r\n\"a,b\"\r\n\"@&$\"\r\n\"?\"\r\n\"$\"\r\n\"^\"\r\n\"%\"\r\n"
                          "\"#\"\r\n\"@\"\r\n\"\"\"\r\n\"~\"\r\n\"\"\r\n\"*\"\r\n2\r\n0\r\n");

        QTest::newRow("text in the system encoding")
            << withText(SettingRole::EepromFile, QStringLiteral("ä"))
            << defaultsWithLine(13, "\"" + QStringLiteral("ä").toLocal8Bit() + "\"");
    }

    void exactBytes()
    {
        QFETCH(Settings, settings);
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("tarnwick.txt"));
        // A longer old file is replaced as a whole, nothing of it is left.
        QVERIFY(writeFile(path, QByteArray(4096, 'x')));
        writeSettingsFile(path, settings);
        QCOMPARE(readFile(path), bytes);
        // Hidden files are listed too: no temporary file may be left beside the saved one.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("tarnwick.txt")});
    }

    void defaultsFileIs72Bytes()
    {
        // An edit to the hex above that changes its length fails here first, with a plain message,
        // rather than only in byte comparisons.
        QCOMPARE(DefaultsFile.size(), 72);
    }

    // Files written by hand or by earlier versions.
    void readingRules_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<Settings>("expected");

        QTest::newRow("the defaults file") << DefaultsFile << Settings{};
        // Only the first sixteen values count; lines after them, numbers, text or empty, change
        // nothing.
        QTest::newRow("extra lines ignored")
            << DefaultsFile + "garbage\r\n99\r\n\"x\"\r\n\r\n" << Settings{};
        // chopped(2) drops the final CR LF, so the extra values continue the sixteenth line after
        // a comma and are ignored all the same.
        QTest::newRow("more after the last value, no line end")
            << DefaultsFile.chopped(2) + ",17,\"zz\"" << Settings{};
        // LF alone and CR alone each end a line as CR LF does.
        QTest::newRow("line feeds only") << joined(defaultLines(), "\n") << Settings{};
        QTest::newRow("carriage returns only") << joined(defaultLines(), "\r") << Settings{};
        QTest::newRow("no line end after the last value") << DefaultsFile.chopped(2) << Settings{};

        QList<QByteArray> blanks = defaultLines();
        // Blanks and tabs around a number or a quoted text are dropped; index 15 is the sixteenth
        // value, the flash check box, set to 0 here.
        blanks[0] = "  3  ";
        blanks[1] = "\t4";
        blanks[3] = "   \"@&$\"   ";
        blanks[15] = " 0 ";
        Settings blanksExpected;
        blanksExpected.comPortIndex = 3;
        blanksExpected.baudRateIndex = 4;
        blanksExpected.flashCheck = 0;
        QTest::newRow("blanks around values") << joined(blanks) << blanksExpected;

        // The first two values share one line, split by a comma, and the other fourteen follow one
        // per line: values are counted, not lines.
        QList<QByteArray> oneLine = defaultLines().mid(2);
        oneLine.prepend("2,8");
        Settings oneLineExpected;
        oneLineExpected.comPortIndex = 2;
        oneLineExpected.baudRateIndex = 8;
        QTest::newRow("two values on one line") << joined(oneLine) << oneLineExpected;

        // One value per line in file order: port, baud rate, application file, eight protocol
        // texts, lineCompleteChar, EEPROM file, EEPROM write character, then the EEPROM and flash
        // check boxes; both file names hold a comma inside their quotes.
        QList<QByteArray> earlier = {
            "1", "3", "\"C:\\Projects\\board, rev 2\\app.hex\"", "\"!!\"", "\"R\"", "\"J\"",
            "\"A\"", "\"P\"", "\"E\"", "\"K\"", "\"C\"", "\".\"",
            "\"C:\\Projects\\board, rev 2\\data.eep\"", "\"W\"", "1", "0"};
        Settings earlierExpected;
        earlierExpected.comPortIndex = 1;
        earlierExpected.baudRateIndex = 3;
        earlierExpected.applicationFile = QStringLiteral("C:\\Projects\\board, rev 2\\app.hex");
        earlierExpected.startDownloadSequence = QStringLiteral("!!");
        earlierExpected.bootloaderReadyChar = QStringLiteral("R");
        earlierExpected.jumpToBootloaderCommand = QStringLiteral("J");
        earlierExpected.bootloaderActiveChar = QStringLiteral("A");
        earlierExpected.pageErrorChar = QStringLiteral("P");
        earlierExpected.fileCompleteErrorsChar = QStringLiteral("E");
        earlierExpected.fileCompleteOkChar = QStringLiteral("K");
        earlierExpected.checksumErrorChar = QStringLiteral("C");
        earlierExpected.lineCompleteChar = QStringLiteral(".");
        earlierExpected.eepromFile = QStringLiteral("C:\\Projects\\board, rev 2\\data.eep");
        earlierExpected.eepromWriteChar = QStringLiteral("W");
        earlierExpected.eepromCheck = 1;
        earlierExpected.flashCheck = 0;
        QTest::newRow("file of an earlier version, lines in file order")
            << joined(earlier) << earlierExpected;

        QTest::newRow("text after the closing quote, as always read")
            << defaultsWithLine(4, "\"@&$\" junk") << Settings{};
        QTest::newRow("text after the closing quote up to a comma")
            << joined(defaultLines().mid(0, 2) + QList<QByteArray>{"\"a\"x, @&$"}
                      + defaultLines().mid(4))
            << withText(SettingRole::ApplicationFile, QStringLiteral("a"));
        // An unclosed quote runs to the line end, so the comma inside stays part of the name
        // instead of starting the next value.
        QTest::newRow("quote without its closing quote")
            << defaultsWithLine(3, "\"C:\\fw, v1.hex")
            << withText(SettingRole::ApplicationFile, QStringLiteral("C:\\fw, v1.hex"));
        // Unquoted text is taken as it stands apart from the blanks around it.
        QTest::newRow("text without quotes")
            << defaultsWithLine(3, "  app.hex  ")
            << withText(SettingRole::ApplicationFile, QStringLiteral("app.hex"));
        QTest::newRow("three quotes hold one quote")
            << defaultsWithLine(11, "\"\"\"")
            << withText(SettingRole::ChecksumErrorChar, QStringLiteral("\""));

        QTest::newRow("quoted numbers")
            << joined(QList<QByteArray>{"\"4\"", "\" 6\""} + defaultLines().mid(2, 12) + QList<QByteArray>{"\"2\"", "\"0\""})
            << withNumber(SettingRole::ComPortIndex, 4,
                          withNumber(SettingRole::BaudRateIndex, 6,
                                     withNumber(SettingRole::EepromCheck, 2,
                                                withNumber(SettingRole::FlashCheck, 0))));
        QTest::newRow("signs and leading zeros")
            << joined(QList<QByteArray>{"-1", "+09"} + defaultLines().mid(2, 13) + QList<QByteArray>{"002"})
            << withNumber(SettingRole::ComPortIndex, -1,
                          withNumber(SettingRole::BaudRateIndex, 9,
                                     withNumber(SettingRole::FlashCheck, 2)));
        // The 4 MiB after the sixteenth value form one line with no end, and the read does not
        // fail on them, unlike the long third line in readFailures.
        QTest::newRow("values at the start of a large file")
            << DefaultsFile + QByteArray(4 * 1024 * 1024, 'x') << Settings{};
    }

    void readingRules()
    {
        QFETCH(QByteArray, content);
        QFETCH(Settings, expected);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("in.txt"));
        QVERIFY(writeFile(path, content));
        compareSettings(readOrFail(path), expected);
    }

    void readFailures_data()
    {
        QTest::addColumn<QString>("kind"); // "content", or how to make the path fail
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("reasonPart");
        // A value that fails its check is not passed on: "port 8" gives 0 calls, "baud rate 10"
        // gives 1, for the port before it.
        QTest::addColumn<int>("valuesTaken"); // onValue calls before the failure

        QTest::newRow("missing file") << "missing" << QByteArray() << "does not exist" << 0;
        QTest::newRow("a folder") << "folder" << QByteArray() << "folder" << 0;
        // An empty reasonPart matches any reason, since every string contains the empty one; this
        // row only checks that the reason names the path.
        QTest::newRow("no read permission") << "unreadable" << DefaultsFile << "" << 0;
        QTest::newRow("a pipe") << "fifo" << QByteArray() << "not a regular file" << 0;
        // "after N of the 16" counts the values found before the file ended.
        QTest::newRow("empty file") << "content" << QByteArray() << "after 0 of the 16" << 0;
        QTest::newRow("fifteen values")
            << "content" << joined(defaultLines().mid(0, 15)) << "after 15 of the 16" << 15;
        // An empty sixteenth line counts as a value that does not parse, not as a missing one, so
        // 15 are taken and the reason differs from the row above.
        QTest::newRow("sixteenth line empty, file ends")
            << "content" << joined(defaultLines().mid(0, 15)) + "\r\n" << "not a whole number"
            << 15;
        // Ranges: port -1 to 7, baud rate -1 to 9, each checked before its value is passed on.
        QTest::newRow("port 8") << "content" << defaultsWithLine(1, "8") << "-1 to 7" << 0;
        QTest::newRow("port -2") << "content" << defaultsWithLine(1, "-2") << "-1 to 7" << 0;
        QTest::newRow("baud rate 10") << "content" << defaultsWithLine(2, "10") << "-1 to 9" << 1;
        // 65536 needs 17 bits; the 30-digit number gets the same 16-bit reason, not "not a whole
        // number".
        QTest::newRow("port beyond 16 bits")
            << "content" << defaultsWithLine(1, "65536") << "16-bit" << 0;
        QTest::newRow("port beyond 64 bits")
            << "content" << defaultsWithLine(1, "123456789012345678901234567890") << "16-bit"
            << 0;
        QTest::newRow("port not a number")
            << "content" << defaultsWithLine(1, "Com 1") << "not a whole number" << 0;
        QTest::newRow("port empty") << "content" << defaultsWithLine(1, "") << "not a whole number"
                                    << 0;
        // A fraction, a sign alone, an empty line, empty quotes and letters are each "not a whole
        // number".
        QTest::newRow("baud rate with a fraction")
            << "content" << defaultsWithLine(2, "5.0") << "not a whole number" << 1;
        QTest::newRow("baud rate only a sign")
            << "content" << defaultsWithLine(2, "-") << "not a whole number" << 1;
        QTest::newRow("EEPROM check 3") << "content" << defaultsWithLine(15, "3") << "0 to 2" << 14;
        QTest::newRow("application check -1")
            << "content" << defaultsWithLine(16, "-1") << "0 to 2" << 15;
        QTest::newRow("EEPROM check empty")
            << "content" << defaultsWithLine(15, "") << "not a whole number" << 14;
        QTest::newRow("EEPROM check empty quotes")
            << "content" << defaultsWithLine(15, "\"\"") << "not a whole number" << 14;
        QTest::newRow("application check letters")
            << "content" << defaultsWithLine(16, "True") << "not a whole number" << 15;

        // Every byte value 0 to 255, repeated 4096 times, 1 MiB in all; the read must call it
        // binary before taking any value.
        QByteArray binary;
        for (int round = 0; round < 4096; ++round)
            for (int byte = 0; byte < 256; ++byte)
                binary += char(byte);
        QTest::newRow("binary file") << "content" << binary << "binary" << 0;
        // The length 5 keeps the NUL in the literal, which would otherwise end it at "a; two
        // values come before the binary third.
        QTest::newRow("binary data inside a text")
            << "content" << defaultsWithLine(3, QByteArray("\"a\0b\"", 5)) << "binary" << 2;
        QTest::newRow("a text line without end")
            << "content" << QByteArray("0\r\n5\r\n\"") + QByteArray(8 * 1024 * 1024, 'a')
            << "line 3 is longer than" << 2;
    }

    void readFailures()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, content);
        QFETCH(QString, reasonPart);
        QFETCH(int, valuesTaken);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QString path = dir.filePath(QStringLiteral("settings.txt"));
        // A UTF-16 literal compares with the QString without building another QString.
        if (kind == u"content") {
            QVERIFY(writeFile(path, content));
        } else if (kind == u"folder") {
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("settings.txt")));
        } else if (kind == u"unreadable") {
            if (runningAsRoot())
                QSKIP("permissions do not stop root from reading");
            QVERIFY(writeFile(path, content));
            // WriteOwner alone: the owner may write the file but not read it.
            QVERIFY(QFile::setPermissions(path, QFile::WriteOwner));
        } else if (kind == u"fifo") {
            // mkfifo makes a named pipe at the path, readable and writable by the owner only; the
            // reason must say it is not a regular file.
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        }

        int calls = 0;
        try {
            readSettingsFile(path, [&](SettingRole, const Settings &) { ++calls; });
            // Reaching this line means readSettingsFile returned without a Failure.
            QFAIL("the file was read without a failure");
        } catch (const Failure &failure) {
            // Every reason names the path as well as the row's phrase; the message shows the whole
            // reason when either check fails.
            QVERIFY2(failure.reason().contains(path), qPrintable(failure.reason()));
            QVERIFY2(failure.reason().contains(reasonPart), qPrintable(failure.reason()));
        }
        // Counted after the catch, so the calls made before the failure are checked too.
        QCOMPARE(calls, valuesTaken);
    }

    void emptyPathFails()
    {
        QVERIFY_THROWS_EXCEPTION(Failure, readSettingsFile(QString()));
        QVERIFY_THROWS_EXCEPTION(Failure, writeSettingsFile(QString(), Settings{}));
    }

    void onValueOrder()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("order.txt"));
        Settings stored;
        // Each text gets a value naming its 1-based place, so a value handed over under the wrong
        // role shows at once; the numbers are set explicitly as well.
        for (int index = 0; index < SettingCount; ++index) {
            const auto role = static_cast<SettingRole>(index);
            if (isTextSetting(role))
                stored.setText(role, QStringLiteral("value %1").arg(index + 1));
        }
        stored.comPortIndex = 6;
        stored.baudRateIndex = 2;
        stored.eepromCheck = 1;
        stored.flashCheck = 2;
        writeSettingsFile(path, stored);

        QList<SettingRole> order;
        readSettingsFile(path, [&](SettingRole role, const Settings &soFar) {
            order.append(role);
            // Everything up to this value comes from the file, the rest is
            // still the defaults.
            for (int index = 0; index < SettingCount; ++index) {
                const auto other = static_cast<SettingRole>(index);
                // Roles are numbered in file order, so index <= role means the value has been read
                // already; every later one must still hold the default.
                const Settings &source = index <= int(role) ? stored : Settings{};
                QCOMPARE(soFar.text(other), source.text(other));
            }
        });
        // One call per value, sixteen in all, in role order 0 to 15.
        QCOMPARE(order.size(), SettingCount);
        for (int index = 0; index < SettingCount; ++index)
            QCOMPARE(int(order.at(index)), index);
    }

    void failedSaveKeepsOldFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<Settings>("settings");

        // Two kinds of rows: the place cannot take the file (the first four), or a value cannot be
        // written (the rest), such as a line break that would split a text over two lines, or port
        // 8, outside -1 to 7.
        Settings changed;
        changed.comPortIndex = 3;
        changed.applicationFile = QStringLiteral("new.hex");
        QTest::newRow("read-only file") << "readonly file" << changed;
        QTest::newRow("read-only folder") << "readonly folder" << changed;
        QTest::newRow("missing folder") << "missing folder" << changed;
        QTest::newRow("a folder as target") << "folder" << changed;
        QTest::newRow("text with a line break")
            << "value" << withText(SettingRole::ApplicationFile, QStringLiteral("a\r\nb"));
        QTest::newRow("text with a NUL")
            << "value" << withText(SettingRole::EepromWriteChar, QStringLiteral("a") + QChar(0));
        // 0xD800 alone, with no second half, is no character and has no bytes in UTF-8 or Latin-1.
        QTest::newRow("text with a lone surrogate")
            << "value" << withText(SettingRole::EepromFile, QString(QChar(0xD800)));
        QTest::newRow("port 8") << "value" << withNumber(SettingRole::ComPortIndex, 8);
        QTest::newRow("baud rate -2") << "value" << withNumber(SettingRole::BaudRateIndex, -2);
        QTest::newRow("check state 3") << "value" << withNumber(SettingRole::FlashCheck, 3);
    }

    void failedSaveKeepsOldFile()
    {
        QFETCH(QString, kind);
        QFETCH(Settings, settings);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString folder = dir.filePath(QStringLiteral("place"));
        QVERIFY(QDir().mkpath(folder));
        QString path = folder + QStringLiteral("/tarnwick.txt");
        // The old file differs from the defaults in its application file, so an overwrite by
        // either settings row would show.
        const QByteArray old = defaultsWithLine(3, "\"old.hex\"");
        QVERIFY(writeFile(path, old));

        if (kind == u"readonly file" || kind == u"readonly folder") {
            if (runningAsRoot())
                QSKIP("permissions do not stop root from writing");
            const QString target = kind == u"readonly file" ? path : folder;
            // ReadOwner | ExeOwner takes write away from the owner, for the file itself or for its
            // folder.
            QVERIFY(QFile::setPermissions(target, QFile::ReadOwner | QFile::ExeOwner));
        } else if (kind == u"missing folder") {
            // The folder of the path is not there; the last check makes sure the save did not
            // create it.
            path = dir.filePath(QStringLiteral("no such folder/tarnwick.txt"));
        } else if (kind == u"folder") {
            // The target is the folder that holds the old file, so the old file is checked inside
            // it afterwards.
            path = folder;
        }

        try {
            writeSettingsFile(path, settings);
            QFAIL("the save did not fail");
        } catch (const Failure &failure) {
            QVERIFY2(failure.reason().contains(path), qPrintable(failure.reason()));
        }
        // Write comes back to the folder so that QTemporaryDir can remove it and its file when the
        // test ends.
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(readFile(folder + QStringLiteral("/tarnwick.txt")), old);
        // Only the old file is there: a failed save leaves no temporary or partial file beside it.
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("tarnwick.txt")});
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("no such folder"))));
    }

    // A file that exists in a folder that takes no new file (/proc): the
    // reason says that the new file could not be made, not that the file
    // named does not exist.
    void saveWhereNoNewFileCanBeMade()
    {
        const QString path = QStringLiteral("/proc/version");
        // Systems without /proc skip the test.
        if (!QFileInfo(path).isFile())
            QSKIP("no /proc here");
        try {
            writeSettingsFile(path, Settings());
            QFAIL("the save did not fail");
        } catch (const Failure &failure) {
            QVERIFY2(failure.reason().contains(path)
                         && failure.reason().contains(QStringLiteral("cannot create the new file /proc/version.")),
                     qPrintable(failure.reason()));
        }
    }

    // A full disk took the new content and the rename went ahead all the
    // same: a save that reported success left an empty file in place of the
    // old one. A save that cannot put every byte on the disk fails, names the
    // reason and keeps the old file, byte for byte.
    void saveOnAFullDisk_data()
    {
        QTest::addColumn<qint64>("spareBytes");
        QTest::addColumn<Settings>("settings");
        // 0 leaves no room at all; with 4096 bytes spare, a 12288-byte application file makes a
        // first write go through and a later one find the disk full.
        QTest::newRow("no room for a byte") << qint64(0) << withNumber(SettingRole::ComPortIndex, 3);
        // The first write takes part of the bytes, the next one fails.
        QTest::newRow("room for part of the file")
            << qint64(4096) << withText(SettingRole::ApplicationFile, QString(3 * 4096, u'a'));
    }

    void saveOnAFullDisk()
    {
        QFETCH(qint64, spareBytes);
        QFETCH(Settings, settings);
        FullDisk disk;
        // FullDisk needs a small file system of its own; without one the test is skipped with the
        // reason.
        if (!disk.isMounted())
            QSKIP(qPrintable(disk.whyNot()));
        const QString path = disk.filePath(QStringLiteral("tarnwick.txt"));
        const QByteArray old = defaultsWithLine(3, "\"old.hex\"");
        QVERIFY(writeFile(path, old));
        QVERIFY2(disk.fill(spareBytes), qPrintable(disk.whyNot()));

        try {
            writeSettingsFile(path, settings);
            QFAIL("the save did not fail");
        } catch (const Failure &failure) {
            QVERIFY2(failure.reason().contains(path), qPrintable(failure.reason()));
            // qt_error_string(ENOSPC) is the system's text for a full device, so the reason must
            // carry the cause and not only the path.
            QVERIFY2(failure.reason().contains(qt_error_string(ENOSPC)), qPrintable(failure.reason()));
        }
        QCOMPARE(readFile(path), old);
        // Only the filler and the old file are left: no partial new file stays beside them.
        QCOMPARE(QDir(disk.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList({FullDisk::fillerName(), QStringLiteral("tarnwick.txt")}));
    }

    // A save through a symbolic link writes the file the link points to and leaves the link in
    // place.
    void saveThroughSymlinkKeepsLink()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString target = dir.filePath(QStringLiteral("real.txt"));
        const QString link = dir.filePath(QStringLiteral("link.txt"));
        QVERIFY(writeFile(target, "old"));
        QVERIFY(QFile::link(target, link));
        writeSettingsFile(link, Settings{});
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(readFile(target), DefaultsFile);
    }

    // The file is replaced by a new one; who may read it stays as it was.
    void saveKeepsPermissions()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("private.txt"));
        QVERIFY(writeFile(path, "old"));
        // On Unix the User flags report the owner's rights, so both pairs are set for the
        // comparison after the save to hold.
        const auto permissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser
            | QFile::WriteUser | QFile::ReadGroup;
        QVERIFY(QFile::setPermissions(path, permissions));
        writeSettingsFile(path, Settings{});
        QCOMPARE(readFile(path), DefaultsFile);
        QCOMPARE(QFile::permissions(path), permissions);
    }

    // Root saving a user's file (sudo tarnwick-cli --write-settings) hands
    // the new file back to its owner instead of taking it over.
    void saveByRootKeepsTheOwner()
    {
        if (!runningAsRoot())
            QSKIP("only root can give a file to another user");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("theirs.txt"));
        QVERIFY(writeFile(path, "old"));
        const QByteArray name = QFile::encodeName(path);
        constexpr uid_t Someone = 4242;
        constexpr gid_t TheirGroup = 4343;
        // The path is given to ids other than root's; the saved file must carry the same ids
        // afterwards.
        QVERIFY(::chown(name.constData(), Someone, TheirGroup) == 0);
        writeSettingsFile(path, Settings{});
        QCOMPARE(readFile(path), DefaultsFile);
        struct stat saved {};
        // stat, not lstat, since the path is a plain file here.
        QVERIFY(::stat(name.constData(), &saved) == 0);
        QCOMPARE(saved.st_uid, Someone);
        QCOMPARE(saved.st_gid, TheirGroup);
    }

    // The rename that ends a save would put a regular file in place of a
    // pipe, a socket or a device (for root, /dev/zero through a link). Only a
    // regular file may be replaced; nothing is written otherwise.
    void saveReplacesOnlyARegularFile_data()
    {
        QTest::addColumn<PathStep>("make");
        QTest::addColumn<PathStep>("unchanged");
        QTest::addColumn<bool>("throughLink");

        // Each kind gives a pair of steps: one makes that kind of file at a path, the other checks
        // that it is still that kind.
        const auto special = [](SpecialFile kind) {
            return std::pair(PathStep([kind](const QString &path) { return makeSpecialFile(path, kind); }),
                             PathStep([kind](const QString &path) { return isSpecialFile(path, kind); }));
        };
        const auto [pipe, isPipe] = special(SpecialFile::Pipe);
        const auto [socket, isSocket] = special(SpecialFile::Socket);
        const PathStep folder = [](const QString &path) { return QDir().mkdir(path); };
        const PathStep isFolder = [](const QString &path) {
            // The folder must still be there and empty: nothing was written into it through the
            // link.
            return QFileInfo(path).isDir() && QDir(path).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        };
        QTest::newRow("a pipe") << pipe << isPipe << false;
        QTest::newRow("a link to a pipe") << pipe << isPipe << true;
        QTest::newRow("a socket, as a device would be") << socket << isSocket << false;
        QTest::newRow("a link to a socket") << socket << isSocket << true;
        // A plain folder as target is covered by failedSaveKeepsOldFile, so only the link to one
        // is tried here.
        QTest::newRow("a link to a folder") << folder << isFolder << true;
    }

    void saveReplacesOnlyARegularFile()
    {
        QFETCH(PathStep, make);
        QFETCH(PathStep, unchanged);
        QFETCH(bool, throughLink);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString target = dir.filePath(QStringLiteral("special"));
        const QString link = dir.filePath(QStringLiteral("tarnwick.txt"));
        QVERIFY(make(target));
        if (throughLink)
            QVERIFY(QFile::link(target, link));
        const QString path = throughLink ? link : target;

        try {
            writeSettingsFile(path, Settings{});
            QFAIL("the save did not fail");
        } catch (const Failure &failure) {
            QVERIFY2(failure.reason().contains(path), qPrintable(failure.reason()));
        }
        // The special file itself must be unchanged, whether it was named directly or through the
        // link.
        QVERIFY(unchanged(target));
        QCOMPARE(QFileInfo(link).isSymLink(), throughLink);
        QStringList entries{QStringLiteral("special")};
        if (throughLink)
            entries.prepend(QStringLiteral("tarnwick.txt"));
        // QDir::System lists pipes, sockets and broken links, which are left out otherwise; the
        // reversed name order puts tarnwick.txt before special, as the prepend above expects.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                                            QDir::Name | QDir::Reversed),
                 entries);
    }

    // Texts in an 8-bit code page, as a file written on another system may
    // hold them, are not valid UTF-8: such a file is read as Latin-1, one
    // character per byte, and saved back with the same bytes. A valid UTF-8
    // file is read and saved as UTF-8.
    void textEncodings_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<Settings>("settings");

        // The defaults file with these two file name lines.
        const auto file = [](const QByteArray &application, const QByteArray &eeprom) {
            QList<QByteArray> lines = defaultLines();
            lines[2] = '"' + application + '"';
            lines[12] = '"' + eeprom + '"';
            return joined(lines);
        };
        const auto names = [](const QString &application, const QString &eeprom) {
            return withText(SettingRole::ApplicationFile, application, withText(SettingRole::EepromFile, eeprom));
        };
        QTest::newRow("ASCII") << file("app.hex", "data.eep") << names("app.hex", "data.eep");
        // The literal is split after the last escape so that the e is not read as one more hex
        // digit of it.
        QTest::newRow("UTF-8") << file("/tmp/Gr\xC3\xB6\xC3\x9F" "e/app.hex", "/tmp/\xE2\x82\xAC.eep")
                               << names(QStringLiteral("/tmp/Größe/app.hex"), QStringLiteral("/tmp/€.eep"));
        // Split for the same reason: an e would continue the escape before it.
        QTest::newRow("Latin-1") << file("C:\\Daten\\Gr\xF6\xDF" "e\\app.hex", "\xE9t\xE9.eep")
                                 << names(QStringLiteral("C:\\Daten\\Größe\\app.hex"), QStringLiteral("été.eep"));
        QTest::newRow("code page bytes with no Latin-1 letter")
            << file("\x93quoted\x94.hex", "\x80.eep")
            << names(QChar(0x93) + QStringLiteral("quoted") + QChar(0x94) + QStringLiteral(".hex"),
                     QChar(0x80) + QStringLiteral(".eep"));
        // One text that is not UTF-8 makes the whole file 8-bit, so that
        // every byte is written back as it was.
        QTest::newRow("UTF-8 bytes in an 8-bit file")
            << file("\xC3\xA4.hex", "\xE4.eep") << names(QStringLiteral("Ã¤.hex"), QStringLiteral("ä.eep"));
    }

    void textEncodings()
    {
        QFETCH(QByteArray, content);
        QFETCH(Settings, settings);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("tarnwick.txt"));
        QVERIFY(dir.isValid() && writeFile(path, content));

        const Settings read = readOrFail(path);
        compareSettings(read, settings);
        writeSettingsFile(path, read);
        // Saving what was read gives the same bytes, so an 8-bit file stays 8-bit and a UTF-8 file
        // stays UTF-8.
        QCOMPARE(readFile(path), content);
    }

    // A character that Latin-1 cannot hold, typed over a value of an 8-bit
    // file, is saved all the same: the whole file becomes UTF-8 and every
    // value reads back as it was.
    void eightBitFileTakesAnyCharacter()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("tarnwick.txt"));
        QVERIFY(writeFile(path, defaultsWithLine(3, "\"\xE9t\xE9.hex\"")));
        Settings changed = readOrFail(path);
        changed.eepromFile = QStringLiteral("€.eep");
        writeSettingsFile(path, changed);
        QList<QByteArray> utf8 = defaultLines();
        // The first name keeps its letters, now written as UTF-8; every other line is as in the
        // defaults.
        utf8[2] = "\"\xC3\xA9t\xC3\xA9.hex\"";
        utf8[12] = "\"\xE2\x82\xAC.eep\"";
        QCOMPARE(readFile(path), joined(utf8));
        compareSettings(readOrFail(path), changed);
    }

    void messages_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("load");
        QTest::addColumn<QString>("save");
        // The load message puts a full stop after the path whatever the path ends with, and the
        // save message has none; an empty path leaves just the text around it.
        QTest::newRow("program folder")
            << "/opt/tarnwick/tarnwick.txt"
            << "An error occured while loading file /opt/tarnwick/tarnwick.txt. The default "
               "settings will be loaded instead."
            << "An error occured while saving file /opt/tarnwick/tarnwick.txt";
        QTest::newRow("path ending in a full stop")
            << "C:\\a, b\\x."
            << "An error occured while loading file C:\\a, b\\x.. The default settings will be "
               "loaded instead."
            << "An error occured while saving file C:\\a, b\\x.";
        QTest::newRow("empty path")
            << ""
            << "An error occured while loading file . The default settings will be loaded instead."
            << "An error occured while saving file ";
    }

    void messages()
    {
        QFETCH(QString, path);
        QFETCH(QString, load);
        QFETCH(QString, save);
        QCOMPARE(loadFailureMessage(path), load);
        QCOMPARE(saveFailureMessage(path), save);
    }
};

// A main without a GUI application: these tests need no display.
QTEST_GUILESS_MAIN(TestSettingsFile)
#include "test_settings_file.moc"
