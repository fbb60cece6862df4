// How the window's controls become what a run is told: list positions,
// check-box states and field texts in, a device, a rate, files and protocol
// fields out, read afresh at every call.

#include "platform/failure.h"
#include "ui/window_run_settings.h"
#include "support/failure_capture.h"

#include <QTest>

namespace {

// The sixteen settings as a record standing in for the controls.
class RecordControls : public SettingsSource
{
public:
    Settings settings;
    QString settingText(SettingRole role) override { return settings.text(role); }
    int settingNumber(SettingRole role) override { return settings.number(role); }
};

} // namespace

class TestWindowRunSettings : public QObject
{
    Q_OBJECT

private slots:
    void devices_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("failure"); // empty: none
        QTest::newRow("first entry") << 0 << "Com 1" << "/dev/ttyUSB0" << "";
        QTest::newRow("last entry") << 7 << "Com 8" << "" << "";
        QTest::newRow("no entry chosen") << -1 << "" << "" << "Com 0: no such port (port numbers start at 1)";
        QTest::newRow("below 16 bits") << -32769 << "" << "" << "16-bit overflow: -32769";
        QTest::newRow("at the top of 16 bits") << 32767 << "" << "" << "16-bit overflow: 32768";
    }

    // The name is the window's "Com N", the device what the map says at the
    // moment the run asks, and what the map explains goes with it.
    void devices()
    {
        QFETCH(int, position);
        QFETCH(QString, name);
        QFETCH(QString, path);
        QFETCH(QString, failure);
        RecordControls controls;
        controls.settings.comPortIndex = position;
        int lookups = 0;
        WindowRunSettings settings(
            controls,
            [&](int number) {
                ++lookups;
                return number == 1 ? QStringLiteral("/dev/ttyUSB0") : QString();
            },
            [](int number) { return QStringLiteral("Com %1 is explained").arg(number); });
        if (!failure.isEmpty()) {
            QCOMPARE(failureOf([&] { settings.device(); }), failure);
            QCOMPARE(lookups, 0);
            return;
        }
        const SerialDevice device = settings.device();
        QCOMPARE(device.name, name);
        QCOMPARE(device.path, path);
        QCOMPARE(device.explanation, name + QStringLiteral(" is explained"));
        settings.device();
        QCOMPARE(lookups, 2);
    }

    void rates_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("rate"); // 0: none, the port keeps its own
        QTest::newRow("1200") << 0 << 1200;
        QTest::newRow("115200") << 9 << 115200;
        QTest::newRow("no entry chosen") << -1 << 0;
        QTest::newRow("beyond the list") << 10 << 0;
    }

    void rates()
    {
        QFETCH(int, position);
        QFETCH(int, rate);
        RecordControls controls;
        controls.settings.baudRateIndex = position;
        WindowRunSettings settings(controls, {});
        QCOMPARE(settings.baudRate().value_or(0), rate);
    }

    // A grey box asks for its file as a ticked one does; the paths and
    // fields are the controls' texts as they stand at each call.
    void filesAndFields()
    {
        RecordControls controls;
        WindowRunSettings settings(controls, {});
        const std::pair<int, bool> states[] = {{0, false}, {1, true}, {2, true}};
        for (const auto &[state, wanted] : states) {
            controls.settings.flashCheck = state;
            controls.settings.eepromCheck = 2 - state;
            QCOMPARE(settings.fileWanted(MemoryKind::Flash), wanted);
            QCOMPARE(settings.fileWanted(MemoryKind::Eeprom), state != 2);
        }
        controls.settings.applicationFile = QStringLiteral("app.hex");
        controls.settings.eepromFile = QStringLiteral("data.eep");
        QCOMPARE(settings.filePath(MemoryKind::Flash), QStringLiteral("app.hex"));
        QCOMPARE(settings.filePath(MemoryKind::Eeprom), QStringLiteral("data.eep"));
        controls.settings.applicationFile = QStringLiteral("new.hex");
        QCOMPARE(settings.filePath(MemoryKind::Flash), QStringLiteral("new.hex"));

        controls.settings.lineCompleteChar = QStringLiteral("X");
        controls.settings.eepromWriteChar = QStringLiteral("E");
        QCOMPARE(settings.protocolField(ProtocolField::LineComplete), QStringLiteral("X"));
        QCOMPARE(settings.protocolField(ProtocolField::EepromWrite), QStringLiteral("E"));
        QCOMPARE(settings.protocolField(ProtocolField::BootloaderReady), Settings().bootloaderReadyChar);
    }
};

QTEST_GUILESS_MAIN(TestWindowRunSettings)
#include "test_window_run_settings.moc"
