// Start-up and shutdown of the main window: the splash and Timer2, the
// caption, the settings file read before the window shows and written on
// every way the window closes, the port closed, and the Com port tooltips.

#include "support/pty_pair.h"
#include "support/scripted_services.h"
#include "support/file_helpers.h"
#include "support/full_disk.h"
#include "ui/comm_port.h"
#include "ui/frm_splash.h"
#include "ui/port_combo_box.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cerrno>

namespace {

const QByteArray DefaultsFile = "0\r\n5\r\n\"\"\r\n\"@&$\"\r\n\"?\"\r\n\"$\"\r\n\"^\"\r\n\"%\"\r\n\"#\"\r\n"
                                "\"@\"\r\n\"-\"\r\n\"~\"\r\n\"\"\r\n\"*\"\r\n0\r\n1\r\n";

// Acts on the about window once it is open modally; closes whatever is modal
// after a while, so that a failing test cannot hang.
void whenAboutOpens(QObject *context, const std::function<void(frmSplash *)> &act)
{
    auto *poll = new QTimer(context);
    int waited = 0;
    QObject::connect(poll, &QTimer::timeout, context, [poll, act, waited]() mutable {
        waited += 10;
        if (auto *about = qobject_cast<frmSplash *>(QApplication::activeModalWidget())) {
            poll->deleteLater();
            act(about);
        } else if (waited > 5000) {
            poll->deleteLater();
            if (QWidget *modal = QApplication::activeModalWidget())
                modal->close();
        }
    });
    poll->start(10);
}

} // namespace

class TestForm1Lifecycle : public QObject
{
    Q_OBJECT

private slots:
    void firstStartWithoutASettingsFile()
    {
        ScriptedServices test;
        Form1 window(test.services());
        bool visibleDuringMessage = true;
        test.prompt.whileShown = [&](const ScriptedPrompt::Box &) { visibleDuringMessage = window.isVisible(); };
        window.StartUp();

        // The load failure comes first, before the window shows.
        QCOMPARE(test.prompt.boxes.size(), 1);
        QCOMPARE(test.prompt.boxes[0].title, QStringLiteral("Tarnwick"));
        QCOMPARE(test.prompt.boxes[0].text, QStringLiteral("An error occured while loading file ") + test.settingsFile()
                                                + QStringLiteral(". The default settings will be loaded instead."));
        QCOMPARE(test.prompt.boxes[0].icon, Prompt::Icon::Exclamation);
        QVERIFY(!visibleDuringMessage);

        QVERIFY(window.isVisible());
        QCOMPARE(window.windowTitle(), QStringLiteral("Tarnwick - V 2.0"));
        QCOMPARE(window.currentSettings(), Settings::defaults());
        QCOMPARE(window.Combo1->currentText(), QStringLiteral("Com 1"));
        QCOMPARE(window.Combo2->currentText(), QStringLiteral("19200"));
        // At rest: only "Status:" and "Idle" in the status bar.
        QCOMPARE(window.Label2->text(), QStringLiteral("Idle"));
        QVERIFY(window.Label14->isHidden());
        QVERIFY(window.Label16->isHidden());
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QCOMPARE(QApplication::focusWidget(), window.Command2);

        // Closing creates the file with the defaults.
        QVERIFY(window.close());
        QCOMPARE(readFile(test.settingsFile()), DefaultsFile);
        QCOMPARE(test.prompt.boxes.size(), 1);
    }

    void startWithASettingsFile()
    {
        ScriptedServices test;
        QByteArray file = DefaultsFile;
        file.replace("0\r\n5\r\n\"\"", "2\r\n8\r\n\"/home/ada/app.hex\"");
        QVERIFY(writeFile(test.settingsFile(), file));
        Form1 window(test.services());
        window.StartUp();
        QCOMPARE(test.prompt.boxes.size(), 0);
        QCOMPARE(window.Combo1->currentText(), QStringLiteral("Com 3"));
        QCOMPARE(window.Combo2->currentText(), QStringLiteral("57600"));
        QCOMPARE(window.Text1->text(), QStringLiteral("/home/ada/app.hex"));
        QCOMPARE(window.windowTitle(), QStringLiteral("Tarnwick - V 2.0"));

        // What the user changes is there at the next start.
        window.Text4->setText(QStringLiteral("JUMP"));
        window.close();
        Form1 next(test.services());
        next.StartUp();
        QCOMPARE(next.Text4->text(), QStringLiteral("JUMP"));
        QCOMPARE(next.Text1->text(), QStringLiteral("/home/ada/app.hex"));
        QCOMPARE(test.prompt.boxes.size(), 0);
    }

    void everyWayOfClosingSaves_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("close box") << "close";
        QTest::newRow("Exit button") << "Command3";
        QTest::newRow("File, Exit") << "ExitMenu";
    }

    void everyWayOfClosingSaves()
    {
        QFETCH(QString, how);
        ScriptedServices test;
        Form1 window(test.services());
        window.StartUp();
        window.Text12->setText(how);
        if (how == "close")
            window.close();
        else if (how == "Command3")
            QTest::mouseClick(window.Command3, Qt::LeftButton);
        else
            window.ExitMenu->trigger();
        QVERIFY(!window.isVisible());
        QByteArray expected = DefaultsFile;
        expected.replace("\"*\"", "\"" + how.toLatin1() + "\"");
        QCOMPARE(readFile(test.settingsFile()), expected);
        // Written once: a second close of the closed window saves nothing.
        QVERIFY(QFile::remove(test.settingsFile()));
        window.close();
        QVERIFY(!QFile::exists(test.settingsFile()));
    }

    void anUnwritableSettingsFileStillEnds()
    {
        ScriptedServices test;
        Form1 window(test.services());
        window.StartUp();
        // The settings file's place is taken by a folder.
        QVERIFY(QDir(test.folder.path()).mkdir(QStringLiteral("tarnwick.txt")));
        QVERIFY(window.close());
        QVERIFY(!window.isVisible());
        QCOMPARE(test.prompt.texts().last(),
                 QStringLiteral("An error occured while saving file ") + test.settingsFile());
    }

    // A full disk took none of the new file and the rename went ahead: the
    // window closed without a word and left an empty settings file. The
    // closing save now fails with its message, the reason in the details,
    // and the old file stays as it was.
    void closingOnAFullDisk()
    {
        FullDisk disk;
        if (!disk.isMounted())
            QSKIP(qPrintable(disk.whyNot()));
        ScriptedServices test;
        Form1Services services = test.services();
        services.settingsFile = disk.filePath(QStringLiteral("tarnwick.txt"));
        QByteArray old = DefaultsFile;
        old.replace("0\r\n5\r\n\"\"", "2\r\n8\r\n\"/home/ada/app.hex\"");
        QVERIFY(writeFile(services.settingsFile, old));
        Form1 window(services);
        window.StartUp();
        QCOMPARE(test.prompt.boxes.size(), 0);
        QVERIFY2(disk.fill(), qPrintable(disk.whyNot()));

        window.Text4->setText(QStringLiteral("JUMP"));
        QVERIFY(window.close());

        QCOMPARE(test.prompt.texts(), QStringList{QStringLiteral("An error occured while saving file ")
                                                  + services.settingsFile});
        QCOMPARE(test.prompt.boxes[0].icon, Prompt::Icon::Exclamation);
        const QString detail = test.prompt.boxes[0].detail;
        QVERIFY2(detail.contains(services.settingsFile) && detail.contains(qt_error_string(ENOSPC)),
                 qPrintable(detail));
        QCOMPARE(readFile(services.settingsFile), old);
        QCOMPARE(QDir(disk.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList({FullDisk::fillerName(), QStringLiteral("tarnwick.txt")}));
    }

    // A settings file that is there but does not load (one bad value, a file
    // cut short, a NUL byte) was replaced by the defaults at the next exit:
    // all sixteen values lost, and the message said not why. The message
    // stays; its details name the line and what is wrong, the window starts
    // with the defaults, and closing leaves the file as it is. File, Save
    // writes it on purpose, and from then on closing saves again.
    void aSettingsFileThatDoesNotLoadIsKept_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("reason");
        QByteArray keep = DefaultsFile;
        keep.replace("0\r\n5\r\n\"\"", "2\r\n8\r\n\"/home/ada/app.hex\"");
        QByteArray badValue = keep;
        badValue.replace("\r\n8\r\n", "\r\nfast\r\n");
        QTest::newRow("one bad value") << badValue << "line 2, the baud rate position \"fast\", is not a whole number";
        QTest::newRow("cut off") << keep.left(keep.indexOf("\"*\"")) << "the file ends after 13 of the 16 values";
        QByteArray nul = keep;
        nul.replace("\"@&$\"", QByteArray("\"@&\0$\"", 6));
        QTest::newRow("a NUL byte") << nul << "line 4 holds binary data";
    }

    void aSettingsFileThatDoesNotLoadIsKept()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, reason);
        ScriptedServices test;
        QVERIFY(writeFile(test.settingsFile(), content));
        {
            Form1 window(test.services());
            window.StartUp();
            QCOMPARE(test.prompt.texts(), QStringList{QStringLiteral("An error occured while loading file ")
                                                      + test.settingsFile()
                                                      + QStringLiteral(". The default settings will be loaded instead.")});
            const QString detail = test.prompt.boxes[0].detail;
            QVERIFY2(detail.contains(test.settingsFile()) && detail.contains(reason), qPrintable(detail));
            QVERIFY2(detail.contains(QStringLiteral("left as it is")), qPrintable(detail));
            QCOMPARE(window.currentSettings(), Settings::defaults());
            QVERIFY(window.close());
        }
        QCOMPARE(readFile(test.settingsFile()), content);
        QCOMPARE(test.prompt.boxes.size(), 1);

        Form1 window(test.services());
        window.StartUp();
        window.Text12->setText(QStringLiteral("saved"));
        test.picker.answers << test.settingsFile();
        window.SaveMenu->trigger();
        QByteArray saved = DefaultsFile;
        saved.replace("\"*\"", "\"saved\"");
        QCOMPARE(readFile(test.settingsFile()), saved);
        window.Text12->setText(QStringLiteral("at exit"));
        QVERIFY(window.close());
        saved.replace("\"saved\"", "\"at exit\"");
        QCOMPARE(readFile(test.settingsFile()), saved);
        QCOMPARE(test.prompt.boxes.size(), 2);
    }

    void shutdownClosesThePort()
    {
        PtyPair pty;
        QVERIFY2(pty.isOpen(), qPrintable(pty.errorString()));
        ScriptedServices test;
        test.systemPorts = {pty.slavePath()};
        Form1 window(test.services());
        window.StartUp();
        window.MSComm1->setDevice({pty.slavePath(), QStringLiteral("Com 1")});
        window.MSComm1->setPortOpen(true);
        QVERIFY(window.MSComm1->portOpen());
        window.close();
        QVERIFY(!window.MSComm1->portOpen());
        QCOMPARE(readFile(test.settingsFile()), DefaultsFile);
        // Another program can have the device now.
        CommPort other;
        other.setDevice({pty.slavePath(), QStringLiteral("the other program's port")});
        other.setPortOpen(true);
        QVERIFY(other.portOpen());
    }

    void splashClosedByTimer2()
    {
        ScriptedServices test;
        test.showSplash = true;
        test.splashMs = 300;
        QElapsedTimer clock;
        clock.start();
        Form1 window(test.services());
        bool aboutOpen = false;
        bool windowHidden = false;
        whenAboutOpens(&window, [&](frmSplash *about) {
            aboutOpen = about->isVisible();
            windowHidden = !window.isVisible();
        });
        bool aboutGoneAtMessage = false;
        test.prompt.whileShown = [&](const ScriptedPrompt::Box &) { aboutGoneAtMessage = !window.aboutWindow(); };
        window.StartUp();

        QVERIFY(aboutOpen);
        QVERIFY(windowHidden);
        QVERIFY(clock.elapsed() >= 250);
        QVERIFY(clock.elapsed() < 4000);
        QVERIFY(aboutGoneAtMessage);
        QVERIFY(!window.Timer2->isActive());
        QVERIFY(window.isVisible());
    }

    void splashClosedByAKey()
    {
        ScriptedServices test;
        test.showSplash = true;
        test.splashMs = 60000;
        Form1 window(test.services());
        whenAboutOpens(&window, [](frmSplash *about) { QTest::keyClick(about, Qt::Key_X); });
        QElapsedTimer clock;
        clock.start();
        window.StartUp();
        QVERIFY(clock.elapsed() < 4000);
        QVERIFY(window.isVisible());
        QVERIFY(!window.aboutWindow());
        // Timer2 is still to come: an about window opened now closes by it.
        QVERIFY(window.Timer2->isActive());
    }

    void comPortTooltipsNameTheDevices()
    {
        ScriptedServices test;
        test.systemPorts = {QStringLiteral("/dev/ttyS0"), QStringLiteral("/dev/ttyUSB0")};
        PortIdentity adapter;
        adapter.device = QStringLiteral("/dev/ttyUSB0");
        adapter.description = QStringLiteral("FT232R USB UART");
        adapter.vendorId = 0x0403;
        adapter.productId = 0x6001;
        test.portIdentities = {adapter};
        Form1 window(test.services());
        QCOMPARE(window.Combo1->itemData(0, Qt::ToolTipRole).toString(),
                 QStringLiteral("Com 1 opens /dev/ttyUSB0 (FT232R USB UART)"));
        QCOMPARE(window.Combo1->itemData(1, Qt::ToolTipRole).toString(), QStringLiteral("Com 2 opens /dev/ttyS0"));
        QCOMPARE(window.Combo1->itemData(2, Qt::ToolTipRole).toString(), QStringLiteral("Com 3: no serial device"));

        // Brought up to date when the list opens: an adapter unplugged, and
        // Com 3 pinned to a device in the program's folder.
        test.systemPorts = {QStringLiteral("/dev/ttyS0")};
        QVERIFY(QFile::link(QStringLiteral("/dev/null"), test.folder.filePath(QStringLiteral("com3"))));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.Combo1->showPopup();
        QCOMPARE(window.Combo1->itemData(0, Qt::ToolTipRole).toString(), QStringLiteral("Com 1 opens /dev/ttyS0"));
        QCOMPARE(window.Combo1->itemData(1, Qt::ToolTipRole).toString(), QStringLiteral("Com 2: no serial device"));
        QCOMPARE(window.Combo1->itemData(2, Qt::ToolTipRole).toString(), QStringLiteral("Com 3 opens /dev/null"));
        window.Combo1->hidePopup();
    }
};

QTEST_MAIN(TestForm1Lifecycle)
#include "test_form1_lifecycle.moc"
