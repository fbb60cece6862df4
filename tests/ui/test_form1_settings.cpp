// The sixteen settings in the main window's controls: the defaults, "Default
// All Settings", and the values a control takes (list positions, check box
// states 0 to 2).

#include "platform/failure.h"
#include "support/scripted_services.h"
#include "ui/port_combo_box.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QTest>

namespace {

// Every control away from its default.
void changeEverything(Form1 &window)
{
    // Index 7 is the last port position the list takes (8 is refused in valuesTheControlsTake),
    // and index 0 is a rate other than the default 19200, so both lists differ from what
    // RestoreDefaults sets and each emits a change when it is restored.
    window.Combo1->setCurrentIndex(7);
    window.Combo2->setCurrentIndex(0);
    // Each box gets a text built from its own object name, so no box holds a default text, the
    // empty ones included, and each emits textChanged when it is restored.
    for (QLineEdit *box : window.textBoxes())
        box->setText(QStringLiteral("changed ") + box->objectName());
    // These are the reverse of the defaults (application checked, EEPROM clear), so both boxes
    // change state when the defaults come back.
    window.EepromCheck->setCheckState(Qt::Checked);
    window.FlashCheck->setCheckState(Qt::Unchecked);
}

} // namespace

class TestForm1Settings : public QObject
{
    Q_OBJECT

private slots:
    // Each setting is shown by its designed control.
    void eachSettingHasItsControl_data()
    {
        // The role is carried as an int because the column type must be known to QTest; it is cast
        // back to SettingRole in the test.
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("control");
        // Each pair ties a role to the object name that findChild looks up; the table has sixteen
        // entries, one per setting.
        const QList<std::pair<SettingRole, const char *>> designed{
            {SettingRole::ComPortIndex, "Combo1"},
            {SettingRole::BaudRateIndex, "Combo2"},
            {SettingRole::ApplicationFile, "Text1"},
            {SettingRole::StartDownloadSequence, "Text2"},
            {SettingRole::BootloaderReadyChar, "Text3"},
            {SettingRole::JumpToBootloaderCommand, "Text4"},
            {SettingRole::BootloaderActiveChar, "Text5"},
            {SettingRole::LineCompleteChar, "Text6"},
            {SettingRole::PageErrorChar, "Text7"},
            {SettingRole::FileCompleteErrorsChar, "Text8"},
            {SettingRole::FileCompleteOkChar, "Text9"},
            {SettingRole::ChecksumErrorChar, "Text10"},
            {SettingRole::EepromFile, "Text11"},
            {SettingRole::EepromWriteChar, "Text12"},
            {SettingRole::EepromCheck, "EepromCheck"},
            {SettingRole::FlashCheck, "FlashCheck"},
        };
        // Rows are named after the control, so a failure names the widget that showed the wrong
        // value.
        for (const auto &[role, control] : designed)
            QTest::newRow(control) << int(role) << QString::fromLatin1(control);
    }

    void eachSettingHasItsControl()
    {
        QFETCH(int, role);
        QFETCH(QString, control);
        // A value no default has: a text, or 2 (a list position, a greyed box).
        Settings settings;
        settings.setText(SettingRole(role), QStringLiteral("shown in ") + control);
        settings.setNumber(SettingRole(role), 2);
        ScriptedServices test;
        Form1 window(test.services());
        // Before StartUp the lists have no entry chosen (see theWindowStartsWithTheDefaults), so
        // the defaults are put in first.
        window.RestoreDefaults();
        window.showSetting(SettingRole(role), settings);

        // QVERIFY fails the row when no child has the designed name, before the casts below rely
        // on it.
        QWidget *widget = window.findChild<QWidget *>(control);
        QVERIFY(widget);
        // For a list, 2 means the third entry; for a check box, 2 means the greyed, partially
        // checked state.
        if (auto *box = qobject_cast<QLineEdit *>(widget))
            QCOMPARE(box->text(), QStringLiteral("shown in ") + control);
        else if (auto *list = qobject_cast<QComboBox *>(widget))
            QCOMPARE(list->currentIndex(), 2);
        else
            QCOMPARE(qobject_cast<QCheckBox *>(widget)->checkState(), Qt::PartiallyChecked);
        QCOMPARE(window.currentSettings(), settings);
    }

    // RestoreDefaults sets the lists, the twelve texts in the order of their
    // control names, then the two boxes.
    void restoreDefaultsOrder()
    {
        ScriptedServices test;
        Form1 window(test.services());
        changeEverything(window);
        QStringList changed;
        // Each change signal appends the control's object name, so the list records both the order
        // and how often each control changed.
        const auto note = [&](QWidget *control) { changed << control->objectName(); };
        // The cast gives both elements of the initializer list the type QComboBox *.
        for (QComboBox *list : {static_cast<QComboBox *>(window.Combo1), window.Combo2})
            connect(list, &QComboBox::currentIndexChanged, this, [=] { note(list); });
        for (QLineEdit *box : window.textBoxes())
            connect(box, &QLineEdit::textChanged, this, [=] { note(box); });
        for (QCheckBox *box : {window.EepromCheck, window.FlashCheck})
            connect(box, &QCheckBox::stateChanged, this, [=] { note(box); });

        window.RestoreDefaults();

        // Every name appears exactly once: each control changes once, and Text10 follows Text9 in
        // numeric order, not string order.
        QCOMPARE(changed, QStringList({"Combo1", "Combo2", "Text1", "Text2", "Text3", "Text4", "Text5", "Text6",
                                       "Text7", "Text8", "Text9", "Text10", "Text11", "Text12", "EepromCheck",
                                       "FlashCheck"}));
    }

    void theWindowStartsWithTheDefaults()
    {
        ScriptedServices test;
        Form1 window(test.services());
        Settings expected = Settings::defaults();
        // The lists have no entry chosen before start-up.
        expected.comPortIndex = -1;
        expected.baudRateIndex = -1;
        QCOMPARE(window.currentSettings(), expected);
    }

    void defaultAllSettings()
    {
        ScriptedServices test;
        Form1 window(test.services());
        changeEverything(window);
        window.DefaultMenu->trigger();

        QCOMPARE(window.currentSettings(), Settings::defaults());
        QCOMPARE(window.Combo1->currentText(), QStringLiteral("Com 1"));
        QCOMPARE(window.Combo2->currentText(), QStringLiteral("19200"));
        QCOMPARE(window.Text2->text(), QStringLiteral("@&$"));
        QCOMPARE(window.Text6->text(), QStringLiteral("~"));
        QCOMPARE(window.Text10->text(), QStringLiteral("-"));
        QVERIFY(window.Text1->text().isEmpty());
        QVERIFY(window.Text11->text().isEmpty());
        QCOMPARE(window.FlashCheck->checkState(), Qt::Checked);
        QCOMPARE(window.EepromCheck->checkState(), Qt::Unchecked);
        // No question, no message, no file.
        QVERIFY(test.prompt.boxes.isEmpty());
        QVERIFY(!QFile::exists(test.settingsFile()));
    }

    void defaultAllSettingsDuringADownload()
    {
        ScriptedServices test;
        Form1 window(test.services());
        changeEverything(window);
        // The menu stays enabled in the busy state, and the defaults reach the locked controls
        // without unlocking them.
        window.EnterBusyState();
        QVERIFY(window.DefaultMenu->isEnabled());
        window.DefaultMenu->trigger();
        QCOMPARE(window.currentSettings(), Settings::defaults());
        // The controls stay locked.
        QVERIFY(!window.Text2->isEnabled());
        QVERIFY(!window.Combo1->isEnabled());
    }

    void valuesTheControlsTake_data()
    {
        QTest::addColumn<int>("role");
        QTest::addColumn<int>("value");
        QTest::addColumn<bool>("taken");
        const auto row = [](const char *name, SettingRole role, int value, bool taken) {
            QTest::newRow(name) << int(role) << value << taken;
        };
        // -1 (no entry chosen) is accepted, but -2 is refused; positions 0 to 7 are the eight
        // ports.
        row("port none", SettingRole::ComPortIndex, -1, true);
        row("port 8", SettingRole::ComPortIndex, 7, true);
        row("no ninth port", SettingRole::ComPortIndex, 8, false);
        row("port -2", SettingRole::ComPortIndex, -2, false);
        // Position 9 is the tenth and last rate, so 10 and anything beyond it are refused.
        row("rate 115200", SettingRole::BaudRateIndex, 9, true);
        row("no eleventh rate", SettingRole::BaudRateIndex, 10, false);
        row("rate far out", SettingRole::BaudRateIndex, 40000, false);
        // Check boxes take 0, 1 and 2; 3 and -1 are refused.
        row("EEPROM clear", SettingRole::EepromCheck, 0, true);
        row("EEPROM greyed", SettingRole::EepromCheck, 2, true);
        row("EEPROM 3", SettingRole::EepromCheck, 3, false);
        row("application greyed", SettingRole::FlashCheck, 2, true);
        row("application -1", SettingRole::FlashCheck, -1, false);
    }

    void valuesTheControlsTake()
    {
        QFETCH(int, role);
        QFETCH(int, value);
        QFETCH(bool, taken);
        ScriptedServices test;
        Form1 window(test.services());
        window.RestoreDefaults();
        Settings settings = window.currentSettings();
        settings.setNumber(SettingRole(role), value);
        if (taken) {
            // A value that is taken is read back both from the single control and from the full
            // set of settings.
            window.showSetting(SettingRole(role), settings);
            QCOMPARE(window.settingNumber(SettingRole(role)), value);
            QCOMPARE(window.currentSettings(), settings);
        } else {
            const Settings before = window.currentSettings();
            // A refused value throws Failure and leaves every control as it was, including the one
            // for the rejected role.
            QVERIFY_THROWS_EXCEPTION(Failure, window.showSetting(SettingRole(role), settings));
            QCOMPARE(window.currentSettings(), before);
        }
    }

    void greyedBoxes()
    {
        ScriptedServices test;
        Form1 window(test.services());
        // The window must be exposed for the mouse clicks below to reach the check box.
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        Settings settings;
        settings.flashCheck = 2;
        settings.eepromCheck = 2;
        window.showSetting(SettingRole::FlashCheck, settings);
        window.showSetting(SettingRole::EepromCheck, settings);
        QCOMPARE(window.FlashCheck->checkState(), Qt::PartiallyChecked);
        QCOMPARE(window.EepromCheck->checkState(), Qt::PartiallyChecked);

        // Clicked by the user, a greyed box becomes an ordinary box again.
        QTest::mouseClick(window.FlashCheck, Qt::LeftButton, {}, QPoint(6, window.FlashCheck->height() / 2));
        // From greyed, a click gives an ordinary state; the next two clicks show that the box then
        // toggles between two states and never returns to greyed.
        const Qt::CheckState first = window.FlashCheck->checkState();
        QVERIFY(first != Qt::PartiallyChecked);
        QTest::mouseClick(window.FlashCheck, Qt::LeftButton, {}, QPoint(6, window.FlashCheck->height() / 2));
        QVERIFY(window.FlashCheck->checkState() != Qt::PartiallyChecked);
        QVERIFY(window.FlashCheck->checkState() != first);
        QTest::mouseClick(window.FlashCheck, Qt::LeftButton, {}, QPoint(6, window.FlashCheck->height() / 2));
        QCOMPARE(window.FlashCheck->checkState(), first);

        // Restoring the defaults from greyed.
        window.RestoreDefaults();
        QCOMPARE(window.FlashCheck->checkState(), Qt::Checked);
        QCOMPARE(window.EepromCheck->checkState(), Qt::Unchecked);
    }

    void textsAreTakenAsTheyAre()
    {
        ScriptedServices test;
        Form1 window(test.services());
        Settings settings = Settings::defaults();
        // Spaces, quotes, commas, a long path: nothing is trimmed or cut.
        settings.startDownloadSequence = QStringLiteral("  \"a, b\"  ");
        // A 40000-character path checks that nothing is truncated on the way into the line edit
        // and back.
        settings.applicationFile = QStringLiteral("/very/") + QString(40000, u'x') + QStringLiteral(".hex");
        // Every role from 0 to SettingCount - 1 is shown, so the whole set is compared.
        for (int i = 0; i < SettingCount; ++i)
            window.showSetting(SettingRole(i), settings);
        QCOMPARE(window.currentSettings(), settings);
        // The leading and trailing spaces and the quotes come back exactly as they were given.
        QCOMPARE(window.settingText(SettingRole::StartDownloadSequence), settings.startDownloadSequence);
    }
};

// QTEST_MAIN creates the application and runs each private slot; the moc include is needed because
// the Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(TestForm1Settings)
#include "test_form1_settings.moc"
