// Access keys on the main window: Alt+D, which two captions claim, always
// presses "Jump to Bootloader then &Download"; "&Default All Settings" stays
// reachable by mouse and by keyboard.

#include "support/scripted_services.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

const QString KeptName = QStringLiteral("/boards/keep/data.eep");

// Only the EEPROM name is filled in and its box is clear, so a download stops
// at the choice check with a message, while restoring the defaults would
// empty the name.
void prepare(Form1 &window)
{
    window.Text1->clear();
    window.Text11->setText(KeptName);
    window.FlashCheck->setChecked(true);
    window.EepromCheck->setChecked(false);
}

} // namespace

class TestForm1AccessKeys : public QObject
{
    Q_OBJECT

private slots:
    void altDPressesTheDownloadButton_data()
    {
        QTest::addColumn<QString>("focus"); // the control that has the focus
        QTest::newRow("the download button") << "Command2";
        QTest::newRow("a protocol field") << "Text2";
        QTest::newRow("the application file field") << "Text1";
        QTest::newRow("the port list") << "Combo1";
        QTest::newRow("a check box") << "FlashCheck";
        QTest::newRow("the other Browse button") << "Command7";
    }

    void altDPressesTheDownloadButton()
    {
        QFETCH(QString, focus);
        ScriptedServices test;
        Form1 window(test.services());
        prepare(window);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        auto *focused = window.findChild<QWidget *>(focus);
        QVERIFY(focused);
        const QString protocolText = window.Text2->text();
        QSignalSpy pressed(window.Command2, &QPushButton::clicked);
        QSignalSpy restored(window.DefaultMenu, &QAction::triggered);

        // Several times: with the key claimed twice, Qt took turns.
        constexpr int Presses = 4;
        for (int press = 0; press < Presses; ++press) {
            focused->setFocus();
            QCOMPARE(QApplication::focusWidget(), focused);
            QTest::keyClick(focused, Qt::Key_D, Qt::AltModifier);
        }

        QCOMPARE(pressed.count(), Presses);
        QCOMPARE(test.prompt.boxes.size(), Presses); // each download stopped at the choice check
        QCOMPARE(restored.count(), 0);
        QCOMPARE(window.Text11->text(), KeptName);
        QCOMPARE(window.Text2->text(), protocolText); // no "d" typed into a field
    }

    // While a download runs the button is hidden: the key does nothing, and
    // still never restores the defaults.
    void altDDoesNothingWhileTheButtonIsHidden()
    {
        ScriptedServices test;
        Form1 window(test.services());
        prepare(window);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        window.EnterBusyState();
        QSignalSpy pressed(window.Command2, &QPushButton::clicked);
        QSignalSpy restored(window.DefaultMenu, &QAction::triggered);

        QTest::keyClick(&window, Qt::Key_D, Qt::AltModifier);
        QTest::keyClick(&window, Qt::Key_D, Qt::AltModifier);

        QCOMPARE(pressed.count(), 0);
        QCOMPARE(restored.count(), 0);
        QCOMPARE(window.Text11->text(), KeptName);
    }

    // Alt alone, then the arrow keys and Enter, as on the desktop.
    void defaultAllSettingsByKeyboard()
    {
        ScriptedServices test;
        Form1 window(test.services());
        prepare(window);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        window.Text2->setFocus();
        QSignalSpy pressed(window.Command2, &QPushButton::clicked);
        QSignalSpy restored(window.DefaultMenu, &QAction::triggered);

        QTest::keyClick(window.Text2, Qt::Key_Alt);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right); // past "File"
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);

        QCOMPARE(restored.count(), 1);
        QCOMPARE(pressed.count(), 0);
        QCOMPARE(window.Text11->text(), QString());
    }

    void defaultAllSettingsByMouse()
    {
        ScriptedServices test;
        Form1 window(test.services());
        prepare(window);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QSignalSpy restored(window.DefaultMenu, &QAction::triggered);

        QMenuBar *bar = window.menuBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(window.DefaultMenu).center());

        QCOMPARE(restored.count(), 1);
        QCOMPARE(window.Text11->text(), QString());
    }
};

QTEST_MAIN(TestForm1AccessKeys)
#include "test_form1_access_keys.moc"
