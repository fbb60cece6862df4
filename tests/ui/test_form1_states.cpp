// The main window as a download's host: busy and idle states, Cancel, the
// timers, the keyboard (focus order, Enter and Esc), the routing of the two
// download buttons, and closing the window while a download runs.

#include "support/scripted_services.h"
#include "ui/port_combo_box.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QFile>
#include <QGroupBox>
#include <QMenuBar>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {

// Stands in for the download engine: records which mode each run was started
// with and, when asked to, behaves like a run that waits for its bootloader
// until it is cancelled, letting window events run meanwhile.
class WindowWithRun : public Form1
{
public:
    using Form1::Form1;

    // Each DownloadMode passed in, in call order.
    QList<qint16> modes;
    // When false, performDownload only records the mode and returns at once.
    bool waitUntilCancelled = false;
    // Set as the waiting run ends. The closing test uses it to show the window was not hidden
    // before then.
    bool visibleWhenRunEnded = false;

protected:
    void performDownload(qint16 DownloadMode) override
    {
        modes << DownloadMode;
        if (!waitUntilCancelled)
            return;
        // Busy shows Cancel and resets CancelRequested to 0, so the loop below waits for a fresh
        // request.
        EnterBusyState();
        // Ten seconds at most, so a Cancel that never arrives fails the test instead of hanging
        // it.
        const QDeadlineTimer giveUp(10000);
        while (variables().CancelRequested == 0 && !giveUp.hasExpired())
            letEventsRun(20);
        EnterIdleState();
        visibleWhenRunEnded = isVisible();
    }
};

// The controls that are usable at rest and unusable while busy.
QList<QWidget *> lockedWhileBusy(Form1 &window)
{
    // Command2, Command4 and Command6 are left out because busy and idle show and hide them rather
    // than only disabling them.
    QList<QWidget *> controls{window.Command1, window.Command3, window.Command5, window.Command7,
                              window.Combo1,   window.Combo2,   window.EepromCheck, window.FlashCheck};
    for (QLineEdit *box : window.textBoxes())
        controls << box;
    return controls;
}

} // namespace

class TestForm1States : public QObject
{
    Q_OBJECT

private slots:
    void busyAndIdle()
    {
        ScriptedServices test;
        Form1 window(test.services());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Preset to -1 to prove that EnterBusyState clears it to 0.
        window.variables().CancelRequested = -1;
        // Checked here to prove that idle does not touch the check box state.
        window.EepromCheck->setCheckState(Qt::Checked);

        window.EnterBusyState();
        for (QWidget *control : lockedWhileBusy(window))
            QVERIFY2(!control->isEnabled(), qPrintable(control->objectName()));
        QVERIFY(window.Command2->isHidden());
        QVERIFY(window.Command6->isHidden());
        QVERIFY(window.Command4->isVisible());
        QVERIFY(window.Command4->isEnabled());
        // Cancel lies above the download buttons it overlaps.
        const QList<QObject *> siblings = window.Frame4->children();
        // In Qt, a widget's last child is the top of its siblings' stacking order.
        QCOMPARE(siblings.last(), window.Command4);
        QCOMPARE(window.Label2->text(), QString());
        QCOMPARE(window.variables().CancelRequested, qint16(0));
        // Menus and the close box stay usable.
        QVERIFY(window.OpenMenu->isEnabled());
        QVERIFY(window.DefaultMenu->isEnabled());
        QVERIFY(window.menuBar()->isEnabled());

        // 13 lines: the label counts down from one less.
        window.fileStarted({MemoryKind::Flash, QStringLiteral("app.hex"), 13, 13});
        window.versionKnown({true, 1.3f, QStringLiteral("1.3")});
        window.statusChanged(StatusKind::SendingFile, QStringLiteral("Sending FLASH File - lines remaining "));
        QVERIFY(window.Label14->isVisible());
        // 13 lines, one less: 12.
        QCOMPARE(window.Label14->text(), QStringLiteral("12"));
        // The count reaches the label at the next tick of Timer3.
        window.linesDone(1);
        // linesDone(1) gives 13 − 1 − 1 = 11 once Timer3 ticks.
        QTRY_COMPARE_WITH_TIMEOUT(window.Label14->text(), QStringLiteral("11"), 3000);
        // The count and the version cover the status line where they lie.
        QVERIFY(!window.Label2->mask().contains(window.Label14->geometry().center() - window.Label2->pos()));
        QVERIFY(!window.Label2->mask().contains(window.Label16->geometry().center() - window.Label2->pos()));

        window.EnterIdleState();
        for (QWidget *control : lockedWhileBusy(window))
            QVERIFY2(control->isEnabled(), qPrintable(control->objectName()));
        QVERIFY(window.Command2->isVisible());
        QVERIFY(window.Command2->isEnabled());
        QVERIFY(window.Command6->isVisible());
        QVERIFY(window.Command4->isHidden());
        QCOMPARE(window.Label2->text(), QStringLiteral("Idle"));
        QVERIFY(window.Label14->isHidden());
        // Idle clears the count as well as hiding it.
        QCOMPARE(window.Label14->text(), QString());
        // The version stays; no check box value changes.
        QVERIFY(window.Label16->isVisible());
        QCOMPARE(window.Label16->text(), QStringLiteral("BootLoader Version: 1.3"));
        QCOMPARE(window.EepromCheck->checkState(), Qt::Checked);
        QVERIFY(window.Label2->mask().contains(window.Label14->geometry().center() - window.Label2->pos()));

        // Idle again on an idle window changes nothing but the status text.
        window.statusChanged(StatusKind::RequestingAck, QStringLiteral("something"));
        window.EnterIdleState();
        QCOMPARE(window.Label2->text(), QStringLiteral("Idle"));
        QVERIFY(window.Command4->isHidden());
    }

    void cancel()
    {
        ScriptedServices test;
        Form1 window(test.services());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.EnterBusyState();
        QTest::mouseClick(window.Command4, Qt::LeftButton);
        // One click records the request as -1 and disables Cancel, so it cannot be pressed twice.
        QCOMPARE(window.variables().CancelRequested, qint16(-1));
        QVERIFY(!window.Command4->isEnabled());

        // Idle leaves Cancel disabled (and hidden) and the request standing;
        // the next busy state clears the request and enables Cancel again.
        window.EnterIdleState();
        QVERIFY(!window.Command4->isEnabled());
        QCOMPARE(window.variables().CancelRequested, qint16(-1));
        window.EnterBusyState();
        QVERIFY(window.Command4->isEnabled());
        QCOMPARE(window.variables().CancelRequested, qint16(0));
    }

    void withdrawEepromChoice()
    {
        ScriptedServices test;
        Form1 window(test.services());
        window.EepromCheck->setCheckState(Qt::Checked);
        window.EnterBusyState();
        // Refusing the EEPROM clears the box, and the setting read from it becomes 0.
        window.eepromRefused({true, 1.2f, QStringLiteral("1.2")});
        QCOMPARE(window.EepromCheck->checkState(), Qt::Unchecked);
        QCOMPARE(window.settingNumber(SettingRole::EepromCheck), 0);
        window.EnterIdleState();
        // Idle gives them back, the box stays clear.
        QVERIFY(window.Text11->isEnabled());
        QVERIFY(window.EepromCheck->isEnabled());
        QVERIFY(window.Command7->isEnabled());
        QCOMPARE(window.EepromCheck->checkState(), Qt::Unchecked);
    }

    void tickCount()
    {
        ScriptedServices test;
        Form1 window(test.services());
        // TickCount counts up to 5 and stops there. The 200 ms wait shows it does not pass 5.
        QTRY_COMPARE_WITH_TIMEOUT(window.variables().TickCount, qint16(5), 3000);
        QTest::qWait(200);
        QCOMPARE(window.variables().TickCount, qint16(5));
        // Resetting it to 0 starts the count again up to 5.
        window.variables().TickCount = 0;
        QTRY_VERIFY_WITH_TIMEOUT(window.variables().TickCount > 0, 2000);
        QTRY_COMPARE_WITH_TIMEOUT(window.variables().TickCount, qint16(5), 3000);
    }

    void linesRemainingRefresh()
    {
        ScriptedServices test;
        Form1 window(test.services());
        window.fileStarted({MemoryKind::Flash, QStringLiteral("app.hex"), 51, 51});
        // Set by hand. The label shows it at Timer3's next tick.
        window.variables().LinesRemaining = 42;
        QVERIFY(window.Timer3->isActive());
        QTRY_COMPARE_WITH_TIMEOUT(window.Label14->text(), QStringLiteral("42"), 3000);
        // The label expects total minus one minus the lines done: 51 − 1 − 51 = −1, whatever was
        // set by hand.
        window.linesDone(51);
        QTRY_COMPARE_WITH_TIMEOUT(window.Label14->text(), QStringLiteral("-1"), 3000);
        window.fileEnded(MemoryKind::Flash);
        // Ending the file stops Timer3.
        QVERIFY(!window.Timer3->isActive());
    }

    void settingsReadAtTheMomentOfUse()
    {
        ScriptedServices test;
        Form1 window(test.services());
        const QList<QPair<SettingRole, QLineEdit *>> texts{
            {SettingRole::ApplicationFile, window.Text1},       {SettingRole::StartDownloadSequence, window.Text2},
            {SettingRole::BootloaderReadyChar, window.Text3},   {SettingRole::JumpToBootloaderCommand, window.Text4},
            {SettingRole::BootloaderActiveChar, window.Text5},  {SettingRole::LineCompleteChar, window.Text6},
            {SettingRole::PageErrorChar, window.Text7},         {SettingRole::FileCompleteErrorsChar, window.Text8},
            {SettingRole::FileCompleteOkChar, window.Text9},    {SettingRole::ChecksumErrorChar, window.Text10},
            {SettingRole::EepromFile, window.Text11},           {SettingRole::EepromWriteChar, window.Text12},
        };
        for (const auto &[role, box] : texts) {
            // Each value holds a quote and a comma, and settingText must return it unchanged, read
            // from the box at the moment of the call.
            const QString value = box->objectName() + QStringLiteral(" \" , x");
            box->setText(value);
            QCOMPARE(window.settingText(role), value);
        }
        window.Combo1->setCurrentIndex(6);
        window.Combo2->setCurrentIndex(9);
        Settings greyed;
        greyed.eepromCheck = 2;
        // showSetting with 2 puts the EEPROM box in the middle state, which settingNumber reports
        // as 2.
        window.showSetting(SettingRole::EepromCheck, greyed);
        window.FlashCheck->setCheckState(Qt::Unchecked);
        QCOMPARE(window.settingNumber(SettingRole::ComPortIndex), 6);
        QCOMPARE(window.settingNumber(SettingRole::BaudRateIndex), 9);
        QCOMPARE(window.settingNumber(SettingRole::EepromCheck), 2);
        QCOMPARE(window.settingNumber(SettingRole::FlashCheck), 0);
        window.Combo1->setCurrentIndex(-1);
        // With no selection in the port list, the port index reads as -1.
        QCOMPARE(window.settingNumber(SettingRole::ComPortIndex), -1);
    }

    void captionAndFocus()
    {
        ScriptedServices test;
        Form1 window(test.services());
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QCOMPARE(window.caption(), QStringLiteral("Tarnwick"));
        window.setWindowTitle(QStringLiteral("Tarnwick - V 2.0"));
        // The caption follows whatever the window title is at the time.
        QCOMPARE(window.caption(), QStringLiteral("Tarnwick - V 2.0"));
        window.Text5->setFocus();
        // Asking for a file choice moves focus to Command1, away from wherever it was.
        window.fileChoiceWanted();
        QCOMPARE(QApplication::focusWidget(), window.Command1);
        // prompt() must return the prompt injected through the services.
        QCOMPARE(&window.prompt(), static_cast<Prompt *>(&test.prompt));
    }

    void focusOrder()
    {
        ScriptedServices test;
        Form1 window(test.services());
        // StartUp shows the window and leaves focus on Command2.
        window.StartUp();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QCOMPARE(QApplication::focusWidget(), window.Command2);

        // Cancel is hidden at rest and skipped.
        const QList<QWidget *> expected{window.Combo1,  window.Combo2,   window.Text4,    window.Text5,
                                        window.Text2,   window.Text3,    window.Text6,    window.Text7,
                                        window.Text10,  window.Text8,    window.Text9,    window.Command1,
                                        window.Command6, window.Command5, window.Command3, window.Text1,
                                        window.FlashCheck, window.EepromCheck, window.Text11, window.Command7,
                                        window.Text12,  window.Command2};
        for (QWidget *next : expected) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            // Object names are compared so that a mismatch prints readable names.
            QCOMPARE(QApplication::focusWidget()->objectName(), next->objectName());
        }
    }

    void downloadButtonsRouteToTheRun()
    {
        ScriptedServices test;
        WindowWithRun window(test.services());
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTest::mouseClick(window.Command2, Qt::LeftButton);
        QTest::mouseClick(window.Command6, Qt::LeftButton);
        // Command2 starts mode 0, and Command6 mode 1.
        QCOMPARE(window.modes, (QList<qint16>{0, 1}));
        // The run counts as ended once performDownload returns.
        QVERIFY(!window.downloadRunning());
    }

    void enterAndEscape()
    {
        ScriptedServices test;
        WindowWithRun window(test.services());
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));

        // Esc at rest does nothing.
        window.Text3->setFocus();
        QTest::keyClick(window.Text3, Qt::Key_Escape);
        QCOMPARE(window.variables().CancelRequested, qint16(0));

        // Enter in a protocol field, a list or a check box starts the jump mode.
        for (QWidget *where : QList<QWidget *>{window.Text3, window.Combo2, window.FlashCheck}) {
            where->setFocus();
            // Return in each of these widgets starts mode 0, the same mode as Command2.
            QTest::keyClick(where, Qt::Key_Return);
        }
        QCOMPARE(window.modes, (QList<qint16>{0, 0, 0}));
        // The keypad's Enter too.
        window.Text3->setFocus();
        QTest::keyClick(window.Text3, Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(window.modes, (QList<qint16>{0, 0, 0, 0}));
        // Drops the keypad entry, so the next list reads 0, 0, 0, 1.
        window.modes.removeLast();
        // A focused button takes Enter itself.
        window.Command6->setFocus();
        // Enter on a focused Command6 starts its own mode, 1, not mode 0.
        QTest::keyClick(window.Command6, Qt::Key_Enter);
        QCOMPARE(window.modes, (QList<qint16>{0, 0, 0, 1}));

        // Busy: Enter starts nothing, Esc presses Cancel once.
        window.EnterBusyState();
        window.Text3->setFocus();
        // Keys go to the window itself, so busy handling is tested at the window level.
        QTest::keyClick(&window, Qt::Key_Return);
        QCOMPARE(window.modes.size(), 4);
        QTest::keyClick(&window, Qt::Key_Escape);
        QCOMPARE(window.variables().CancelRequested, qint16(-1));
        QVERIFY(!window.Command4->isEnabled());
    }

    void closingDuringADownloadWaitsForTheRun_data()
    {
        QTest::addColumn<bool>("throughExitMenu");
        QTest::newRow("close box") << false;
        QTest::newRow("File, Exit") << true;
    }

    void closingDuringADownloadWaitsForTheRun()
    {
        QFETCH(bool, throughExitMenu);
        ScriptedServices test;
        WindowWithRun window(test.services());
        window.waitUntilCancelled = true;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        bool refused = false;
        // Fires after 100 ms, inside the run's wait loop, because the click below does not return
        // until performDownload ends.
        QTimer::singleShot(100, &window, [&] {
            if (throughExitMenu)
                window.ExitMenu->trigger();
            else
                refused = !window.close();
            // The Exit action reports nothing, so still being visible right after the attempt
            // counts as refused.
            refused = refused || window.isVisible();
        });
        QTest::mouseClick(window.Command2, Qt::LeftButton);

        // The close was refused while the run went on, the run was cancelled
        // and ran to its end with the window still there, then it closed.
        QVERIFY(refused);
        QCOMPARE(window.variables().CancelRequested, qint16(-1));
        QVERIFY(window.visibleWhenRunEnded);
        QVERIFY(!window.downloadRunning());
        // The refused close is carried out once the run has ended.
        QVERIFY(!window.isVisible());
        QCOMPARE(window.Label2->text(), QStringLiteral("Idle"));
    }

    void waitForEventsBlocksAtMostItsBound()
    {
        ScriptedServices test;
        Form1 window(test.services());
        // With Timer1 stopped, each of the five calls waits its full 30 ms or less, about 150 ms
        // in all.
        window.Timer1->stop(); // nothing else wakes the wait
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < 5; ++i)
            window.letEventsRun(30);
        QVERIFY(clock.elapsed() < 1000);
        // An event that arrives ends the wait early.
        bool ran = false;
        // The 10 ms single shot must end a 5000 ms wait early, within the one-second bound.
        QTimer::singleShot(10, &window, [&] { ran = true; });
        clock.restart();
        while (!ran && clock.elapsed() < 2000)
            window.letEventsRun(5000);
        QVERIFY(ran);
        QVERIFY(clock.elapsed() < 1000);
    }
};

QTEST_MAIN(TestForm1States)
#include "test_form1_states.moc"
