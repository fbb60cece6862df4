// The window's first start and exit, and the next start, with the program in a
// folder the user may write (the settings file beside the program) and in a
// read-only one, as after an installation (the settings file and the comN
// links in $XDG_CONFIG_HOME/tarnwick).

#include "support/file_helpers.h"
#include "support/scripted_file_picker.h"
#include "support/scripted_prompt.h"
#include "ui/form1.h"
#include "ui/port_combo_box.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QByteArray DefaultsFile = "0\r\n5\r\n\"\"\r\n\"@&$\"\r\n\"?\"\r\n\"$\"\r\n\"^\"\r\n\"%\"\r\n\"#\"\r\n"
                                "\"@\"\r\n\"-\"\r\n\"~\"\r\n\"\"\r\n\"*\"\r\n0\r\n1\r\n";

constexpr auto ReadOnly = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
    | QFile::ReadOther | QFile::ExeOther;
constexpr auto Writable = ReadOnly | QFile::WriteOwner;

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
        Form1Services services;
        services.prompt = &prompt;
        services.filePicker = &picker;
        services.showSplash = false;
        services.programFolder = program.path();
        services.portLister = [] { return QStringList(); };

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
};

QTEST_MAIN(TestForm1SettingsFolder)
#include "test_form1_settings_folder.moc"
