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

// The window on the screen with the two things Alt+D could do counted. Only
// the EEPROM name is filled in and its box is clear, so a download stops at
// the choice check with a message, while restoring the defaults would empty
// the name.
struct ShownWindow
{
    ScriptedServices test;
    Form1 window{test.services()};
    QSignalSpy pressed{window.Command2, &QPushButton::clicked};
    QSignalSpy restored{window.DefaultMenu, &QAction::triggered};

    ShownWindow()
    {
        window.Text1->clear();
        window.Text11->setText(KeptName);
        window.FlashCheck->setChecked(true);
        window.EepromCheck->setChecked(false);
        window.show();
    }
};

} // namespace

class TestForm1AccessKeys : public QObject
{
    Q_OBJECT

private slots:
    void altDPressesTheDownloadButton_data()
    {
        QTest::addColumn<bool>("takesText"); // a field the letter must not be typed into
        QTest::addColumn<QString>("focus");  // the control that has the focus
        QTest::newRow("the download button") << false << "Command2";
        QTest::newRow("a protocol field") << true << "Text2";
        QTest::newRow("the application file field") << true << "Text1";
        QTest::newRow("the port list") << false << "Combo1";
        QTest::newRow("a check box") << false << "FlashCheck";
        QTest::newRow("the other Browse button") << false << "Command7";
    }

    void altDPressesTheDownloadButton()
    {
        QFETCH(bool, takesText);
        QFETCH(QString, focus);
        ShownWindow shown;
        Form1 &window = shown.window;
        QVERIFY(QTest::qWaitForWindowActive(&window));
        auto *focused = window.findChild<QWidget *>(focus);
        QVERIFY(focused);
        auto *field = qobject_cast<QLineEdit *>(focused);
        QCOMPARE(field != nullptr, takesText);
        const QString fieldText = takesText ? field->text() : QString();

        // Several times: with the key claimed twice, Qt took turns.
        constexpr int Presses = 4;
        for (int press = 0; press < Presses; ++press) {
            focused->setFocus();
            QCOMPARE(QApplication::focusWidget(), focused);
            QTest::keyClick(focused, Qt::Key_D, Qt::AltModifier);
        }

        QCOMPARE(shown.pressed.count(), Presses);
        QCOMPARE(shown.test.prompt.boxes.size(), Presses); // each download stopped at the choice check
        QCOMPARE(shown.restored.count(), 0);
        QCOMPARE(window.Text11->text(), KeptName);
        if (takesText)
            QCOMPARE(field->text(), fieldText); // no "d" typed into it
    }

    // While a download runs the button is hidden: the key does nothing, and
    // still never restores the defaults.
    void altDDoesNothingWhileTheButtonIsHidden()
    {
        ShownWindow shown;
        QVERIFY(QTest::qWaitForWindowActive(&shown.window));
        shown.window.EnterBusyState();

        QTest::keyClick(&shown.window, Qt::Key_D, Qt::AltModifier);
        QTest::keyClick(&shown.window, Qt::Key_D, Qt::AltModifier);

        QCOMPARE(shown.pressed.count(), 0);
        QCOMPARE(shown.restored.count(), 0);
        Form1 &window = shown.window;
        QCOMPARE(window.Text11->text(), KeptName);
    }

    // Alt alone, then the arrow keys and Enter, as on the desktop.
    void defaultAllSettingsByKeyboard()
    {
        ShownWindow shown;
        QVERIFY(QTest::qWaitForWindowActive(&shown.window));
        shown.window.Text2->setFocus();

        QTest::keyClick(shown.window.Text2, Qt::Key_Alt);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right); // past "File"
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);

        QCOMPARE(shown.restored.count(), 1);
        QCOMPARE(shown.pressed.count(), 0);
        QCOMPARE(shown.window.Text11->text(), QString());
    }

    void defaultAllSettingsByMouse()
    {
        ShownWindow shown;
        QVERIFY(QTest::qWaitForWindowActive(&shown.window));

        QMenuBar *bar = shown.window.menuBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(shown.window.DefaultMenu).center());

        QCOMPARE(shown.restored.count(), 1);
        QCOMPARE(shown.window.Text11->text(), QString());
    }
};

QTEST_MAIN(TestForm1AccessKeys)
#include "test_form1_access_keys.moc"
