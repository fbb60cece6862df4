// A device another program holds, as the user reads it: one line, the
// system's words in parentheses that close on it, whatever line ends those
// words came with.

#include "platform/device_refusal.h"
#include "support/pty_pair.h"

#include <QTest>

#include <functional>

using Refusal = std::function<Failure(const QString &device, const QString &detail)>;
Q_DECLARE_METATYPE(Refusal)

class TestDeviceRefusal : public QObject
{
    Q_OBJECT

private slots:
    void busyIsOneLine_data()
    {
        QTest::addColumn<Refusal>("refusal");
        QTest::addColumn<QString>("detail");  // the system's words
        QTest::addColumn<QString>("reason");  // after "<device>: "
        const Refusal busy = [](const QString &device, const QString &detail) { return deviceBusy(device, detail); };
        // Open to this user and named in no lock file: held by another
        // program.
        const Refusal refused = [](const QString &device, const QString &detail) {
            return deviceRefused(device, device, detail);
        };
        const QString held = QStringLiteral("the device is in use by another program or may not be opened (%1)");
        QTest::newRow("busy") << busy << "Device or resource busy"
                              << held.arg(QLatin1String("Device or resource busy"));
        QTest::newRow("busy, the words end with a line end")
            << busy << "Device or resource busy\n" << held.arg(QLatin1String("Device or resource busy"));
        QTest::newRow("busy, the words end with CR LF") << busy << "Access is denied.\r\n"
                                                        << held.arg(QLatin1String("Access is denied."));
        QTest::newRow("refused, held by another program, the words end with a line end")
            << refused << "Permission error while locking the device\n"
            << held.arg(QLatin1String("Permission error while locking the device"));
        QTest::newRow("refused, words of two lines") << refused << "Device or resource busy\n\t(errno 16)\n"
                                                     << held.arg(QLatin1String("Device or resource busy (errno 16)"));
    }
    void busyIsOneLine()
    {
        QFETCH(Refusal, refusal);
        QFETCH(QString, detail);
        QFETCH(QString, reason);
        PtyPair pty;
        const Failure failure = refusal(pty.slavePath(), detail);
        QCOMPARE(failure.reason(), pty.slavePath() + QStringLiteral(": ") + reason);
        QCOMPARE(failure.cause(), Failure::Cause::Device);
    }
};

QTEST_GUILESS_MAIN(TestDeviceRefusal)
#include "test_device_refusal.moc"
