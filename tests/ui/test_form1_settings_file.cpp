// Loading and saving the settings through the main window: round trips,
// the defaults file byte for byte, every load failure ending in the complete
// defaults, failed saves that change nothing, and File, Open and File, Save.

#include "support/scripted_services.h"
#include "support/file_helpers.h"
#include "ui/port_combo_box.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

// Registers SpecialFile with the meta-type system, so a QTest data column can carry it, as
// saveOntoAPipeOrSocketFails_data does.
Q_DECLARE_METATYPE(SpecialFile)

namespace {

// The file that "Default All Settings" followed by a save writes.
const QByteArray DefaultsFile = QByteArray::fromHex(
    "30 0D 0A 35 0D 0A 22 22 0D 0A 22 40 26 24 22 0D 0A 22 3F 22 0D 0A 22 24 22 0D 0A 22 5E 22 0D 0A 22 25 22 "
    "0D 0A 22 23 22 0D 0A 22 40 22 0D 0A 22 2D 22 0D 0A 22 7E 22 0D 0A 22 22 0D 0A 22 2A 22 0D 0A 30 0D 0A 31 "
    "0D 0A");

// Sixteen lines as the program writes them, each ended by CR LF.
QByteArray lines(const QList<QByteArray> &values)
{
    // Appends CR LF after each value, so the result has one line per value. An empty list gives an
    // empty array, and the fifteen-value row below passes fifteen.
    QByteArray file;
    for (const QByteArray &value : values)
        file += value + "\r\n";
    return file;
}

// Lines in file order: the two list indexes, the quoted texts, then the two check box values. Text
// values keep their quotes, and numbers are bare. The application file is index 2, the checksum
// error character index 10, and the flash check box the last line.
QList<QByteArray> defaultLines()
{
    return {"0", "5", "\"\"", "\"@&$\"", "\"?\"", "\"$\"", "\"^\"", "\"%\"",
            "\"#\"", "\"@\"", "\"-\"", "\"~\"", "\"\"", "\"*\"", "0", "1"};
}


// Values that differ from every default, with a comma in a path and a quote
// in a protocol field.
Settings unusualSettings(const QString &folder)
{
    Settings settings;
    settings.comPortIndex = 7;
    settings.baudRateIndex = 9;
    // The comma checks that loading does not split a path at commas.
    settings.applicationFile = folder + QStringLiteral("/builds, old/app.hex");
    settings.startDownloadSequence = QStringLiteral("AB C");
    settings.bootloaderReadyChar = QStringLiteral("!");
    settings.jumpToBootloaderCommand = QString();
    settings.bootloaderActiveChar = QStringLiteral("^^");
    settings.pageErrorChar = QStringLiteral("P");
    settings.fileCompleteErrorsChar = QStringLiteral("E");
    settings.fileCompleteOkChar = QStringLiteral("K");
    // A lone quote, and below quotes inside a text, are written as they are between the outer
    // quotes. Reading them back must therefore not stop at the first inner quote.
    settings.checksumErrorChar = QStringLiteral("\"");
    settings.lineCompleteChar = QStringLiteral("a \"b\" c");
    settings.eepromFile = folder + QStringLiteral("/data.eep");
    settings.eepromWriteChar = QStringLiteral(",");
    // Check box values are stored as 0, 1 or 2. On the flash box, 2 comes back as
    // Qt::PartiallyChecked.
    settings.eepromCheck = 1;
    settings.flashCheck = 2;
    return settings;
}

void show(Form1 &window, const Settings &settings)
{
    // Pushes every role into its control through showSetting, so the window shows exactly these
    // values before the action under test.
    for (int i = 0; i < SettingCount; ++i)
        window.showSetting(SettingRole(i), settings);
}

} // namespace

class TestForm1SettingsFile : public QObject
{
    Q_OBJECT

private slots:
    void theDefaultsFile()
    {
        // Guards the table itself: a lost or added byte fails here, before the file comparison.
        QCOMPARE(DefaultsFile.size(), 72);
        ScriptedServices test;
        Form1 window(test.services());
        window.RestoreDefaults();
        const QString path = test.folder.filePath(QStringLiteral("defaults.txt"));
        window.SaveSettings(path);
        QCOMPARE(readFile(path), DefaultsFile);
        // A successful save shows no message box.
        QVERIFY(test.prompt.boxes.isEmpty());
    }

    void roundTripThroughTheMenus()
    {
        ScriptedServices test;
        Form1 window(test.services());
        const Settings saved = unusualSettings(test.folder.path());
        show(window, saved);

        // A comma and a space in the file name must survive the dialog answer and the save.
        const QString path = test.folder.filePath(QStringLiteral("bench, desk 2.txt"));
        // The scripted picker hands out queued answers in order and records every request. The
        // answer must be queued before the menu fires.
        test.picker.answers << path;
        window.SaveMenu->trigger();
        QCOMPARE(test.picker.requests.last().title, QStringLiteral("Select File to Save"));
        QCOMPARE(test.picker.requests.last().mode, FilePicker::Mode::Save);
        QCOMPARE(test.picker.requests.last().nameFilters, QStringList{"Text Files (*.txt)"});
        QCOMPARE(test.picker.requests.last().defaultSuffix, QStringLiteral("hex"));
        QVERIFY(QFile::exists(path));
        // Texts go between quotes unchanged, numbers as they are.
        QVERIFY(readFile(path).startsWith("7\r\n9\r\n\"" + test.folder.path().toLocal8Bit() + "/builds, old/app.hex\"\r\n"));

        // Resetting first means the equality check below can only pass if the values came from the
        // file, not from what was left on show.
        window.RestoreDefaults();
        test.picker.answers << path;
        window.OpenMenu->trigger();
        QCOMPARE(test.picker.requests.last().title, QStringLiteral("Select File to Open"));
        QCOMPARE(test.picker.requests.last().mode, FilePicker::Mode::Open);
        QCOMPARE(test.picker.requests.last().nameFilters, QStringList{"Text Files (*.txt)"});
        // The dialog starts with the name chosen last.
        QCOMPARE(test.picker.requests.last().fileName, path);
        QCOMPARE(window.currentSettings(), saved);
        // The flash value 2 comes back as the tristate middle state, not merely as checked.
        QCOMPARE(window.FlashCheck->checkState(), Qt::PartiallyChecked);
        QVERIFY(test.prompt.boxes.isEmpty());
    }

    void cancelledDialogsDoNothing()
    {
        ScriptedServices test;
        Form1 window(test.services());
        const Settings shown = unusualSettings(test.folder.path());
        show(window, shown);
        window.OpenMenu->trigger(); // nothing queued: cancelled
        // With no answer queued, Save is cancelled too, so neither dialog writes a file.
        window.SaveMenu->trigger();
        // Both dialogs were still opened, once each.
        QCOMPARE(test.picker.requests.size(), 2);
        QCOMPARE(window.currentSettings(), shown);
        QVERIFY(test.prompt.boxes.isEmpty());
        QCOMPARE(QDir(test.folder.path()).entryList(QDir::Files), QStringList());
    }

    void shortcuts()
    {
        ScriptedServices test;
        Form1 window(test.services());
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // Focus sits in a text box, so the shortcuts must work across the window, not only from a
        // menu.
        window.Text2->setFocus();
        QTest::keyClick(window.Text2, Qt::Key_O, Qt::ControlModifier);
        QTest::keyClick(window.Text2, Qt::Key_S, Qt::ControlModifier);
        // With no answers queued, both pickers are cancelled. Only the order of the requests is
        // checked.
        QCOMPARE(test.picker.requests.size(), 2);
        QCOMPARE(test.picker.requests[0].title, QStringLiteral("Select File to Open"));
        QCOMPARE(test.picker.requests[1].title, QStringLiteral("Select File to Save"));
    }

    void loadFailures_data()
    {
        QTest::addColumn<QByteArray>("content"); // "<folder>" and "<none>" make no file
        QTest::addColumn<QString>("name");
        // How many lines were read before the failure. It is only used to decide whether the
        // application file was on show when the message appeared.
        QTest::addColumn<int>("failsAfterLine");

        QList<QByteArray> fifteen = defaultLines();
        // A non-default application path makes it visible whether the third value was shown before
        // the failure.
        fifteen[2] = "\"/keep/me.hex\"";
        fifteen.removeLast();
        QTest::newRow("missing file") << QByteArray("<none>") << "tarnwick.txt" << 0;
        QTest::newRow("a folder") << QByteArray("<folder>") << "settings.txt" << 0;
        QTest::newRow("empty file") << QByteArray() << "empty.txt" << 0;
        QTest::newRow("fifteen values") << lines(fifteen) << "fifteen.txt" << 15;

        // The line number is 1-based, so changed(1, …) replaces values[0], the port index.
        const auto changed = [](int line, const QByteArray &value) {
            QList<QByteArray> values = defaultLines();
            values[2] = "\"/keep/me.hex\"";
            values[line - 1] = value;
            return lines(values);
        };
        QTest::newRow("no ninth port") << changed(1, "8") << "port.txt" << 0;
        // -2 is rejected, while -1 loads as "no port chosen" in filesThatLoad.
        QTest::newRow("port -2") << changed(1, "-2") << "port.txt" << 0;
        QTest::newRow("no eleventh rate") << changed(2, "10") << "rate.txt" << 1;
        // 70000 does not fit in 16 bits, so the rate line fails even though it is a number.
        QTest::newRow("rate beyond 16 bits") << changed(2, "70000") << "rate.txt" << 1;
        QTest::newRow("rate not a number") << changed(2, "fast") << "rate.txt" << 1;
        QTest::newRow("check box 3") << changed(15, "3") << "box.txt" << 14;
        QTest::newRow("check box empty") << changed(16, "") << "box.txt" << 15;
        QTest::newRow("check box letters") << changed(16, "yes") << "box.txt" << 15;
        // A missing file whose path holds a comma: the message must carry the whole path, comma
        // included.
        QTest::newRow("path with a comma") << QByteArray("<none>") << "a, b.txt" << 0;
    }

    void loadFailures()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, name);
        QFETCH(int, failsAfterLine);
        ScriptedServices test;
        Form1 window(test.services());
        show(window, unusualSettings(test.folder.path()));

        // Native separators, because the message text is compared against this exact string.
        const QString path = QDir::toNativeSeparators(test.folder.filePath(name));
        if (content == "<folder>")
            QVERIFY(QDir().mkpath(path));
        else if (content != "<none>")
            QVERIFY(writeFile(path, content));

        QString applicationFileBehindTheBox;
        // whileShown runs while the box is up, capturing what Text1 showed at that moment, before
        // the defaults replace it.
        test.prompt.whileShown = [&](const ScriptedPrompt::Box &) {
            applicationFileBehindTheBox = window.Text1->text();
        };
        // Called directly rather than through the menu, so no picker request is made.
        window.LoadSettings(path);

        // Exactly one box per failed load, whatever the cause.
        QCOMPARE(test.prompt.boxes.size(), 1);
        const ScriptedPrompt::Box box = test.prompt.boxes.first();
        QCOMPARE(box.title, QStringLiteral("Tarnwick"));
        QCOMPARE(box.text, QStringLiteral("An error occured while loading file ") + path
                               + QStringLiteral(". The default settings will be loaded instead."));
        QCOMPARE(box.icon, Prompt::Icon::Exclamation);
        QCOMPARE(box.buttons, Prompt::Buttons::Ok);
        // Why, behind the box's details: the file and what is wrong with it.
        QVERIFY2(box.detail.contains(path), qPrintable(box.detail));
        // The values read before the failure were on show behind the message
        // (the application file is the third value).
        if (failsAfterLine > 3)
            QCOMPARE(applicationFileBehindTheBox, QStringLiteral("/keep/me.hex"));
        // Then the complete defaults, never a mixture.
        QCOMPARE(window.currentSettings(), Settings::defaults());
    }

    void unreadableFile()
    {
        if (runningAsRoot())
            QSKIP("file permissions do not bind root");
        ScriptedServices test;
        Form1 window(test.services());
        const QString path = test.folder.filePath(QStringLiteral("locked.txt"));
        QVERIFY(writeFile(path, DefaultsFile));
        // Owner write only: the content is valid, but opening it for reading fails.
        QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
        show(window, unusualSettings(test.folder.path()));
        window.LoadSettings(path);
        QCOMPARE(test.prompt.texts(), QStringList{QStringLiteral("An error occured while loading file ") + path
                                                  + QStringLiteral(". The default settings will be loaded instead.")});
        QCOMPARE(window.currentSettings(), Settings::defaults());
    }

    void filesThatLoad_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("value");
        QList<QByteArray> values = defaultLines();
        // A flash check value of 2 loads and reads back as "2".
        values[15] = "2";
        QTest::newRow("greyed application box") << lines(values) << int(SettingRole::FlashCheck) << "2";
        values = defaultLines();
        // -1 loads, unlike -2 in loadFailures.
        values[0] = "-1";
        QTest::newRow("no port chosen") << lines(values) << int(SettingRole::ComPortIndex) << "-1";
        // Lines after the sixteenth, including an empty one, are ignored, and the sixteenth value
        // still applies.
        QTest::newRow("extra lines") << lines(defaultLines()) + "\"more\"\r\n17\r\n\r\n" << int(SettingRole::FlashCheck)
                                     << "1";
        values = defaultLines();
        // Blanks before the opening quote are skipped. Backslashes and the comma stay inside the
        // value.
        values[2] = "  \"C:\\builds, 2\\app.hex\"";
        QTest::newRow("blanks before a quote") << lines(values) << int(SettingRole::ApplicationFile)
                                               << "C:\\builds, 2\\app.hex";
        values = defaultLines();
        // Three quotes load as one quote character, once the outer pair is removed.
        values[10] = "\"\"\"";
        QTest::newRow("a quote as checksum error") << lines(values) << int(SettingRole::ChecksumErrorChar) << "\"";
        // Lines that end with LF alone, as an editor may save them.
        QTest::newRow("LF line ends") << QByteArray(lines(defaultLines())).replace("\r\n", "\n")
                                      << int(SettingRole::BaudRateIndex) << "5";
    }

    void filesThatLoad()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, role);
        QFETCH(QString, value);
        ScriptedServices test;
        Form1 window(test.services());
        const QString path = test.folder.filePath(QStringLiteral("good.txt"));
        QVERIFY(writeFile(path, content));
        window.LoadSettings(path);
        QCOMPARE(test.prompt.texts(), QStringList());
        // settingText returns the control's current value as text, so the check is made against
        // what the window shows.
        QCOMPARE(window.settingText(SettingRole(role)), value);
    }

    void failedSavesChangeNothing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("oldFile");
        QTest::newRow("missing folder") << "no such folder/tarnwick.txt" << false;
        QTest::newRow("a folder") << "folder" << false;
        QTest::newRow("a value the format cannot hold") << "tarnwick.txt" << true;
    }

    void failedSavesChangeNothing()
    {
        QFETCH(QString, name);
        QFETCH(bool, oldFile);
        ScriptedServices test;
        Form1 window(test.services());
        // Created for every row. In the "a folder" row the save path is this directory.
        QVERIFY(QDir(test.folder.path()).mkdir(QStringLiteral("folder")));
        const QString path = QDir::toNativeSeparators(test.folder.filePath(name));
        if (oldFile)
            QVERIFY(writeFile(path, DefaultsFile));

        Settings shown = unusualSettings(test.folder.path());
        if (oldFile)
            shown.startDownloadSequence = QStringLiteral("A") + QChar(0) + QStringLiteral("B");
        show(window, shown);
        window.SaveSettings(path);

        QCOMPARE(test.prompt.boxes.size(), 1);
        QCOMPARE(test.prompt.boxes[0].title, QStringLiteral("Tarnwick"));
        QCOMPARE(test.prompt.boxes[0].text, QStringLiteral("An error occured while saving file ") + path);
        QCOMPARE(test.prompt.boxes[0].icon, Prompt::Icon::Exclamation);
        QCOMPARE(test.prompt.boxes[0].buttons, Prompt::Buttons::Ok);
        QVERIFY2(test.prompt.boxes[0].detail.contains(path), qPrintable(test.prompt.boxes[0].detail));
        // A failed save leaves the window's values as they were.
        QCOMPARE(window.currentSettings(), shown);
        if (oldFile)
            QCOMPARE(readFile(path), DefaultsFile);
        // No temporary file left behind.
        QCOMPARE(QDir(test.folder.path()).entryList(QDir::Files),
                 oldFile ? QStringList{QStringLiteral("tarnwick.txt")} : QStringList());
    }

    // With tarnwick.txt a link to a pipe, closing the window once replaced
    // the pipe with a regular file. A save onto anything but a regular file
    // writes nothing and shows the save failure message.
    void saveOntoAPipeOrSocketFails_data()
    {
        QTest::addColumn<SpecialFile>("kind");
        QTest::addColumn<bool>("throughLink");
        QTest::newRow("a link to a pipe") << SpecialFile::Pipe << true;
        QTest::newRow("a pipe") << SpecialFile::Pipe << false;
        QTest::newRow("a link to a socket, as to a device") << SpecialFile::Socket << true;
    }

    void saveOntoAPipeOrSocketFails()
    {
        QFETCH(SpecialFile, kind);
        QFETCH(bool, throughLink);
        ScriptedServices test;
        const QString special = test.folder.filePath(QStringLiteral("special"));
        // Through a link, the path is the services' settings file, which becomes a symbolic link
        // to the special file.
        const QString path = throughLink ? test.settingsFile() : special;
        QVERIFY(makeSpecialFile(special, kind));
        // The short-circuit means the link is only made in the link rows.
        QVERIFY(!throughLink || QFile::link(special, path));

        // A temporary window saves once and is destroyed at the end of the statement.
        Form1(test.services()).SaveSettings(path);

        QCOMPARE(test.prompt.texts(), QStringList{QStringLiteral("An error occured while saving file ") + path});
        QCOMPARE(test.prompt.boxes[0].icon, Prompt::Icon::Exclamation);
        // The pipe or socket must still be that kind of file, not replaced.
        QVERIFY(isSpecialFile(special, kind));
        // The link itself must still be a link, not overwritten with a file.
        QCOMPARE(QFileInfo(path).isSymLink(), throughLink);
        // No regular file anywhere, temporary or final.
        QCOMPARE(QDir(test.folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks), QStringList());
    }

    void readOnlyFolder()
    {
        if (runningAsRoot())
            QSKIP("file permissions do not bind root");
        ScriptedServices test;
        Form1 window(test.services());
        const QString path = test.folder.filePath(QStringLiteral("tarnwick.txt"));
        QVERIFY(writeFile(path, DefaultsFile));
        // The file stays writable, yet the save must fail: it needs to create a file in the
        // folder, which is now read-only.
        QVERIFY(QFile::setPermissions(test.folder.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        show(window, unusualSettings(test.folder.path()));
        window.SaveSettings(path);
        // Write permission is given back before the checks, so the temporary folder can still be
        // removed if a check ends the test early.
        QFile::setPermissions(test.folder.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QCOMPARE(test.prompt.texts(), QStringList{QStringLiteral("An error occured while saving file ") + path});
        QCOMPARE(readFile(path), DefaultsFile);
    }

    void settingsCommandsDuringADownload()
    {
        ScriptedServices test;
        Form1 window(test.services());
        window.RestoreDefaults();
        window.EnterBusyState();
        // The menus stay usable; saving and loading work on their own file.
        const QString path = test.folder.filePath(QStringLiteral("during.txt"));
        test.picker.answers << path;
        window.SaveMenu->trigger();
        QCOMPARE(readFile(path), DefaultsFile);
        // setText works on the box even while busy disables it.
        window.Text2->setText(QStringLiteral("changed"));
        test.picker.answers << path;
        window.OpenMenu->trigger();
        // Loading fills the disabled box without enabling it again.
        QCOMPARE(window.Text2->text(), QStringLiteral("@&$"));
        QVERIFY(!window.Text2->isEnabled());
        QVERIFY(test.prompt.boxes.isEmpty());
    }
};

// Provides main(), which creates the application object and runs every private slot as a test.
QTEST_MAIN(TestForm1SettingsFile)
#include "test_form1_settings_file.moc"
