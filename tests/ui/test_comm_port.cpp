// The window's port control: the settings string and the handshaking number
// of the control of old, over the program's serial port, reaching the
// terminal at the opening or at once. The port itself: tests/platform's
// test_serial_port.

#include "support/failure_capture.h"
#include "support/pty_pair.h"
#include "support/serial_bytes.h"
#include "ui/comm_port.h"

#include <QTest>

#include <termios.h>

class TestCommPort : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<PtyPair> pty;
    QString device; // the device of Com 1

    // Com 1 is the device; other numbers name none.
    SerialDevice com(int number = 1) const
    {
        return {number == 1 ? device : QString(), QStringLiteral("Com %1").arg(number)};
    }

    QString heldRateAndStopBits() const
    {
        return rateAndStopBitsOf(pty->slaveSettings());
    }

    void openPort(CommPort &port)
    {
        const QString reason = failureOf([&] { port.setPortOpen(true); });
        QVERIFY2(reason.isEmpty(), qPrintable(reason));
        QVERIFY(port.portOpen());
    }

private slots:
    void init()
    {
        pty = std::make_unique<PtyPair>();
        QVERIFY2(pty->isOpen(), qPrintable(pty->errorString()));
        device = pty->slavePath();
    }

    void cleanup()
    {
        pty.reset();
    }

    void settingsStrings_data()
    {
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("canonical");
        for (const char *rate : {"1200", "2400", "4800", "9600", "14400", "19200", "38400", "56000", "57600", "115200"})
            QTest::newRow(rate) << QStringLiteral("%1,n,8,1").arg(QLatin1String(rate))
                                << QStringLiteral("%1,n,8,1").arg(QLatin1String(rate));
        QTest::newRow("even parity, 7 bits, 2 stop bits") << "9600,e,7,2" << "9600,e,7,2";
        QTest::newRow("odd parity") << "19200,o,8,1" << "19200,o,8,1";
        QTest::newRow("mark parity") << "4800,m,7,1" << "4800,m,7,1";
        QTest::newRow("space parity, 6 bits") << "4800,s,6,1" << "4800,s,6,1";
        QTest::newRow("5 bits") << "1200,n,5,2" << "1200,n,5,2";
        QTest::newRow("upper case, spaces") << " 2400 , N , 8 , 1 " << "2400,n,8,1";
        QTest::newRow("a rate off the list") << "250000,n,8,1" << "250000,n,8,1";
    }

    // Each string is kept in its canonical spelling and reaches the terminal
    // when the port opens.
    void settingsStrings()
    {
        QFETCH(QString, written);
        QFETCH(QString, canonical);
        CommPort port;
        port.setDevice(com());
        port.setSettings(written);
        QCOMPARE(port.settings(), canonical);
        openPort(port);
        QCOMPARE(heldRateAndStopBits(), rateAndStopBitsOf(canonical));
        port.setPortOpen(false);
        QVERIFY(!port.portOpen());
    }

    void malformedSettings_data()
    {
        QTest::addColumn<QString>("written");
        QTest::newRow("empty") << "";
        QTest::newRow("rate only") << "9600";
        QTest::newRow("three fields") << "9600,n,8";
        QTest::newRow("five fields") << "9600,n,8,1,1";
        QTest::newRow("rate not a number") << "fast,n,8,1";
        QTest::newRow("rate zero") << "0,n,8,1";
        QTest::newRow("rate negative") << "-9600,n,8,1";
        QTest::newRow("rate with a fraction") << "9600.5,n,8,1";
        QTest::newRow("rate too large") << "99999999999,n,8,1";
        QTest::newRow("unknown parity") << "9600,x,8,1";
        QTest::newRow("missing parity") << "9600,,8,1";
        QTest::newRow("parity spelt out") << "9600,none,8,1";
        QTest::newRow("4 data bits") << "9600,n,4,1";
        QTest::newRow("9 data bits") << "9600,n,9,1";
        QTest::newRow("3 stop bits") << "9600,n,8,3";
        QTest::newRow("0 stop bits") << "9600,n,8,0";
        QTest::newRow("semicolons") << "9600;n;8;1";
    }

    // A malformed string is refused with a reason that quotes it, and the
    // port keeps the settings it had, at the next opening too.
    void malformedSettings()
    {
        QFETCH(QString, written);
        CommPort port;
        port.setDevice(com());
        port.setSettings(QStringLiteral("19200,n,8,1"));
        const QString reason = failureOf([&] { port.setSettings(written); });
        QVERIFY2(reason.contains(QLatin1Char('"') + written + QLatin1Char('"')), qPrintable(reason));
        QCOMPARE(port.settings(), QStringLiteral("19200,n,8,1"));
        openPort(port);
        QCOMPARE(heldRateAndStopBits(), QStringLiteral("19200,1"));
    }

    // The initial settings apply at the first opening; settings written while
    // closed apply at the next opening and stay for later ones; settings
    // written while open apply at once.
    void settingsApplyAtOpeningAndPersist()
    {
        CommPort port;
        port.setDevice(com());
        QCOMPARE(port.settings(), QStringLiteral("57600,n,8,1"));
        openPort(port);
        QCOMPARE(heldRateAndStopBits(), QStringLiteral("57600,1"));
        port.setPortOpen(false);

        port.setSettings(QStringLiteral("14400,e,7,2"));
        openPort(port);
        QCOMPARE(heldRateAndStopBits(), QStringLiteral("14400,2"));
        port.setPortOpen(false);
        openPort(port);
        QCOMPARE(heldRateAndStopBits(), QStringLiteral("14400,2"));

        port.setSettings(QStringLiteral("56000,n,8,1"));
        QCOMPARE(heldRateAndStopBits(), QStringLiteral("56000,1"));
        port.setPortOpen(false);
        openPort(port);
        QCOMPARE(heldRateAndStopBits(), QStringLiteral("56000,1"));
    }

    // 1.5 stop bits are what a UART sends for "two" at 5 data bits. At more
    // data bits a terminal cannot send them: the opening fails, naming the
    // device and the settings, and the control stays usable; written while
    // open they are refused and the port keeps its settings.
    void oneAndHalfStopBits()
    {
        CommPort port;
        port.setDevice(com());
        port.setSettings(QStringLiteral("9600,n,5,1.5"));
        QCOMPARE(port.settings(), QStringLiteral("9600,n,5,1.5"));
        openPort(port);
        QCOMPARE(heldRateAndStopBits(), QStringLiteral("9600,2"));
        port.setPortOpen(false);

        port.setSettings(QStringLiteral("4800,n,8,1.5"));
        const QString reason = failureOf([&] { port.setPortOpen(true); });
        QVERIFY2(reason.contains(device) && reason.contains(QStringLiteral("4800,n,8,1.5")), qPrintable(reason));
        QVERIFY(!port.portOpen());

        port.setSettings(QStringLiteral("4800,n,8,1"));
        openPort(port);
        QCOMPARE(heldRateAndStopBits(), QStringLiteral("4800,1"));
        QVERIFY(!failureOf([&] { port.setSettings(QStringLiteral("2400,n,7,1.5")); }).isEmpty());
        QCOMPARE(port.settings(), QStringLiteral("4800,n,8,1"));
        QCOMPARE(heldRateAndStopBits(), QStringLiteral("4800,1"));
        port.line().write("ok");
        QCOMPARE(pty->read(2, 3000), QByteArray("ok"));
    }

    // The settings as one value are the string's and the handshaking's: they
    // reach the terminal at the opening, read back as written, and a rate
    // below 1 is refused without changing anything.
    void lineSettingsAsOneValue()
    {
        CommPort port;
        port.setDevice(com());
        const LineSettings written{.baudRate = 230400,
                                   .stopBits = LineSettings::StopBits::Two,
                                   .handshaking = LineSettings::Handshaking::XonXoff};
        port.setLineSettings(written);
        QCOMPARE(port.settings(), QStringLiteral("230400,n,8,2"));
        QCOMPARE(port.handshaking(), 1);
        for (const int refused : {0, -9600})
            QVERIFY(!failureOf([&] { port.setLineSettings(LineSettings{.baudRate = refused}); }).isEmpty());
        QVERIFY(port.lineSettings() == written);
        openPort(port);
        QCOMPARE(heldRateAndStopBits(), QStringLiteral("230400,2"));
        QVERIFY(pty->slaveInputFlags() & IXON);
        port.setLineSettings(LineSettings{.baudRate = 9600});
        QCOMPARE(heldRateAndStopBits(), QStringLiteral("9600,1"));
        QVERIFY(!(pty->slaveInputFlags() & IXON));
    }

    // Handshaking takes the four values of the control and no others.
    void handshakingValues()
    {
        CommPort port;
        port.setDevice(com());
        for (int refused : {-1, 4, 100})
            QVERIFY(!failureOf([&] { port.setHandshaking(refused); }).isEmpty());
        QCOMPARE(port.handshaking(), 0);
        for (int value : {0, 1, 2, 3}) {
            port.setHandshaking(value);
            QCOMPARE(port.handshaking(), value);
        }
        openPort(port);
        // 3: RTS/CTS and XON/XOFF together.
        QVERIFY(pty->slaveInputFlags() & IXON);
        port.setHandshaking(0);
        QVERIFY(!(pty->slaveInputFlags() & IXON));
        port.setHandshaking(1);
        QVERIFY(pty->slaveInputFlags() & IXON);
        QVERIFY(!(pty->slaveInputFlags() & IXANY));
    }

};

QTEST_GUILESS_MAIN(TestCommPort)
#include "test_comm_port.moc"
