// The window's first start and exit, and the next start, with the program in a
// folder the user may write (the settings file beside the program) and in a
// read-only one, as after an installation (the settings file and the comN
// links in $XDG_CONFIG_HOME/tarnwick); an installed window's first start with
// the installation's first settings file.

#include "app/settings_file.h"
#include "support/file_helpers.h"
#include "support/scripted_file_picker.h"
#include "support/scripted_prompt.h"
#include "ui/form1.h"
#include "ui/port_combo_box.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QCheckBox>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QByteArray DefaultsFile = "0\r\n5\r\n\"\"\r\n\"@&$\"\r\n\"?\"\r\n\"$\"\r\n\"^\"\r\n\"%\"\r\n\"#\"\r\n"
                                "\"@\"\r\n\"-\"\r\n\"~\"\r\n\"\"\r\n\"*\"\r\n0\r\n1\r\n";

const QString SampleApplication = QStringLiteral("/usr/share/tarnwick/samples/application.hex");
const QString SampleEeprom = QStringLiteral("/usr/share/tarnwick/samples/eeprom.eep");

constexpr auto ReadOnly = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
    | QFile::ReadOther | QFile::ExeOther;
constexpr auto Writable = ReadOnly | QFile::WriteOwner;

// A window that finds its settings as an installed one does: from the
// program's folder, without a settings file named for it; no serial port.
Form1Services servicesFrom(const QString &programFolder, ScriptedPrompt &prompt, ScriptedFilePicker &picker)
{
    Form1Services services;
    services.prompt = &prompt;
    services.filePicker = &picker;
    services.showSplash = false;
    services.programFolder = programFolder;
    services.portLister = [] { return QStringList(); };
    return services;
}

} // namespace

class TestForm1SettingsFolder : public QObject
{
    Q_OBJECT

private slots:
    void firstStartAndExit_data()
    {
        QTest::addColumn<bool>("programFolderWritable");
        QTest::newRow("writable program folder: beside the program") << true;
        QTest::newRow("read-only program folder: the configuration folder") << false;
    }

    void firstStartAndExit()
    {
        QFETCH(bool, programFolderWritable);
        QTemporaryDir program;
        QTemporaryDir config;
        QVERIFY(program.isValid() && config.isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
        auto restore = qScopeGuard([&] { QFile::setPermissions(program.path(), Writable); });
        QVERIFY(QFile::setPermissions(program.path(), programFolderWritable ? Writable : ReadOnly));
        const QString configFolder = config.filePath(QStringLiteral("tarnwick"));
        const QString settingsFolder = programFolderWritable ? program.path() : configFolder;
        const QString otherFolder = programFolderWritable ? configFolder : program.path();
        const QString settingsFile = settingsFolder + QStringLiteral("/tarnwick.txt");

        ScriptedPrompt prompt;
        ScriptedFilePicker picker;
        const Form1Services services = servicesFrom(program.path(), prompt, picker);

        {
            Form1 window(services);
            QCOMPARE(window.settingsFile(), settingsFile);
            window.StartUp();
            // The first start: the message names the file actually looked for.
            QCOMPARE(prompt.texts(), QStringList{QStringLiteral("An error occured while loading file ") + settingsFile
                                                 + QStringLiteral(". The default settings will be loaded instead.")});
            QVERIFY(window.close());
        }
        // The exit writes the defaults there, and nowhere else, without a
        // save failure.
        QCOMPARE(prompt.boxes.size(), 1);
        QCOMPARE(readFile(settingsFile), DefaultsFile);
        QCOMPARE(DefaultsFile.size(), 72);
        QVERIFY(!QFile::exists(otherFolder + QStringLiteral("/tarnwick.txt")));

        // "Com 1" is pinned by a link in the settings folder; one in the other
        // folder is not looked at.
        QVERIFY(QFile::setPermissions(program.path(), Writable));
        QVERIFY(QDir().mkpath(otherFolder));
        QVERIFY(QFile::link(QStringLiteral("/dev/null"), settingsFolder + QStringLiteral("/com1")));
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), otherFolder + QStringLiteral("/com1")));
        QVERIFY(QFile::setPermissions(program.path(), programFolderWritable ? Writable : ReadOnly));

        // The next start reads the file without a message, and its exit saves
        // what the user changed.
        {
            Form1 window(services);
            window.StartUp();
            QCOMPARE(prompt.boxes.size(), 1);
            QCOMPARE(window.Combo1->itemData(0, Qt::ToolTipRole).toString(), QStringLiteral("Com 1 opens /dev/null"));
            window.Combo2->setCurrentIndex(9);
            QVERIFY(window.close());
        }
        QCOMPARE(prompt.boxes.size(), 1);
        QByteArray changed = DefaultsFile;
        changed.replace("0\r\n5\r\n", "0\r\n9\r\n");
        QCOMPARE(readFile(settingsFile), changed);
    }

    // An installed window, laid out as the package lays it out (programs in
    // <prefix>/bin, the first settings file in <prefix>/share/tarnwick): a
    // new user's first start takes that file into the user's settings folder
    // and reads it, the sample files named, with no message. A settings file
    // of one's own, sound or broken, is read as it is; without a first
    // settings file the first start is as it always was.
    void firstSettingsOfTheInstallation_data()
    {
        QTest::addColumn<bool>("installed");        // the first settings file is there
        QTest::addColumn<QByteArray>("userFile");   // the user's settings file; empty: none yet
        QTest::addColumn<bool>("message");          // the load failure is reported
        QTest::addColumn<QString>("application");   // Text1 after the start
        const QByteArray own = QByteArray(DefaultsFile).replace("\"\"\r\n\"@&$\"", "\"/home/ana/own.hex\"\r\n\"@&$\"");
        QTest::newRow("new user: the installation's first settings, no message")
            << true << QByteArray() << false << SampleApplication;
        QTest::newRow("a settings file of one's own: read as it is") << true << own << false << "/home/ana/own.hex";
        QTest::newRow("a broken settings file: still the message, the file kept")
            << true << QByteArray("0\r\n99\r\n") << true << "";
        QTest::newRow("nothing installed, no settings file: the first start's message") << false << QByteArray()
                                                                                        << true << "";
    }

    void firstSettingsOfTheInstallation()
    {
        QFETCH(bool, installed);
        QFETCH(QByteArray, userFile);
        QFETCH(bool, message);
        QFETCH(QString, application);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString programs = root.filePath(QStringLiteral("usr/bin"));
        const QString first = root.filePath(QStringLiteral("usr/share/tarnwick/tarnwick.txt"));
        QVERIFY(QDir().mkpath(programs) && QDir().mkpath(QFileInfo(first).path()));
        Settings samples;
        samples.applicationFile = SampleApplication;
        samples.eepromFile = SampleEeprom;
        samples.eepromCheck = 1;
        if (installed)
            writeSettingsFile(first, samples);
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(root.filePath(QStringLiteral("config"))));
        const QString settingsFile = root.filePath(QStringLiteral("config/tarnwick/tarnwick.txt"));
        if (!userFile.isEmpty()) {
            QVERIFY(QDir().mkpath(QFileInfo(settingsFile).path()));
            QVERIFY(writeFile(settingsFile, userFile));
        }
        // As /usr/bin is: the settings live in the configuration folder.
        auto restore = qScopeGuard([&] { QFile::setPermissions(programs, Writable); });
        QVERIFY(QFile::setPermissions(programs, ReadOnly));

        ScriptedPrompt prompt;
        ScriptedFilePicker picker;
        const Form1Services services = servicesFrom(programs, prompt, picker);
        Form1 window(services);
        QCOMPARE(window.settingsFile(), settingsFile);
        window.StartUp();

        const QStringList loadFailure{QStringLiteral("An error occured while loading file ") + settingsFile
                                      + QStringLiteral(". The default settings will be loaded instead.")};
        QCOMPARE(prompt.texts(), message ? loadFailure : QStringList());
        QCOMPARE(window.Text1->text(), application);
        const bool fromTheInstallation = installed && userFile.isEmpty();
        QCOMPARE(window.Text11->text(), fromTheInstallation ? SampleEeprom : QString());
        QCOMPARE(window.EepromCheck->isChecked(), fromTheInstallation);
        // The user's file: the installation's copy, or as it was.
        if (fromTheInstallation)
            QCOMPARE(readFile(settingsFile), readFile(first));
        else if (!userFile.isEmpty())
            QCOMPARE(readFile(settingsFile), userFile);
        else
            QVERIFY(!QFileInfo::exists(settingsFile));
    }
};

QTEST_MAIN(TestForm1SettingsFolder)
#include "test_form1_settings_folder.moc"
