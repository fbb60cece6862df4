// A download from the main window into our bootloader on the emulated
// ATmega328P, attached as "Com 1", on Qt's offscreen platform.

#include "avr/avr_rig.h"
#include "support/scripted_services.h"
#include "ui/form1.h"
#include "ui/port_combo_box.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

class TestAvrWindow : public QObject
{
    Q_OBJECT

private slots:
    // Both files of the demo application, by "Jump to Bootloader then
    // Download" on a chip that holds only the bootloader.
    void downloadFromTheWindow()
    {
        AvrTarget target;
        QVERIFY(target.start({AvrFirmware::bootloader()}));
        ScriptedServices test;
        QVERIFY(QFile::link(target.port(), test.folder.filePath(QStringLiteral("com1"))));
        // The real clock: the emulated chip keeps real time, and a busy
        // machine may slow it down more than a faster clock would allow for.
        Form1 window(test.services());
        window.StartUp();
        test.prompt.boxes.clear();  // the settings file of a first start is missing

        window.Combo1->setCurrentIndex(window.Combo1->findText(QStringLiteral("Com 1")));
        window.Combo2->setCurrentIndex(window.Combo2->findText(QStringLiteral("115200")));
        window.Text1->setText(AvrFirmware::demo("4k"));
        window.Text11->setText(AvrFirmware::demoEeprom("4k"));
        window.FlashCheck->setChecked(true);
        window.EepromCheck->setChecked(true);
        QTest::mouseClick(window.Command2, Qt::LeftButton);

        QCOMPARE(test.prompt.texts(), QStringList{"Flash & EEPROM Files successfully downloaded."});
        QCOMPARE(window.Label16->text(), QStringLiteral("BootLoader Version: 1.3"));
        QCOMPARE(window.Label2->text(), QStringLiteral("Idle"));

        QVERIFY2(target.waitForConsole("tarnwick-demo", 3000), qPrintable(target.describe()));
        QVERIFY2(target.waitForConsole("\r\n", 3000), qPrintable(target.describe()));
        QVERIFY2(target.finish(), qPrintable(target.describe()));
        const QByteArray flash =
            withHexFile(memoryOfHexFile(AvrFirmware::bootloader(), FlashSize).value_or(QByteArray()),
                        AvrFirmware::demo("4k"))
                .value_or(QByteArray());
        const QByteArray eeprom = memoryOfHexFile(AvrFirmware::demoEeprom("4k"), EepromSize).value_or(QByteArray());
        QVERIFY(target.flash() == flash);
        QVERIFY(target.eeprom() == eeprom);
        const std::optional<DemoReport> report = lastDemoReport(target.console());
        QVERIFY2(report, qPrintable(target.describe()));
        QCOMPARE(report->crc, expectedReport(flash, eeprom).crc);
        QCOMPARE(report->eepromText, QStringLiteral("Hello from the demo application's EEPROM"));
    }
};

QTEST_MAIN(TestAvrWindow)
#include "test_avr_window.moc"
