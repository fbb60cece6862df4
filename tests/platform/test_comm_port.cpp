#include "platform/comm_port.h"
#include "support/failure_capture.h"
#include "support/pty_pair.h"
#include "support/serial_bytes.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <termios.h>
#include <thread>

namespace {

// Collects what the port receives, letting window events run or not, until
// count bytes are in or timeoutMs passes.
QByteArray collect(CommPort &port, int count, int timeoutMs, bool eventLoop)
{
    return collectReceived(
        count, timeoutMs, [&] { eventLoop ? QTest::qWait(10) : void(port.waitForInput(10)); }, [&] { return port.input(); });
}

} // namespace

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

    void bytesUnchanged_data()
    {
        QTest::addColumn<bool>("eventLoop");
        QTest::newRow("window events run") << true;
        QTest::newRow("no window events") << false;
    }

    // Every byte value crosses unchanged in both directions (no codec, no
    // line-end translation, no flow-control bytes eaten without XON/XOFF).
    void bytesUnchanged()
    {
        QFETCH(bool, eventLoop);
        CommPort port;
        port.setDevice(com());
        port.setHandshaking(0);
        openPort(port);
        const QByteArray all = allByteValues();

        port.output(all);
        QCOMPARE(pty->read(all.size(), 3000).toHex(' '), all.toHex(' '));

        QVERIFY(pty->write(all));
        QCOMPARE(collect(port, all.size(), 3000, eventLoop).toHex(' '), all.toHex(' '));
    }

    // Input and InBufferCount never wait: with nothing received they return
    // at once, empty and 0.
    void inputEmptyWithoutWaiting()
    {
        CommPort port;
        port.setDevice(com());
        openPort(port);
        QElapsedTimer elapsed;
        elapsed.start();
        for (int i = 0; i < 20; ++i) {
            QCOMPARE(port.inBufferCount(), 0);
            QCOMPARE(port.input(), QByteArray());
        }
        QVERIFY2(elapsed.elapsed() < 500, qPrintable(QString::number(elapsed.elapsed())));
    }

    // Bytes that arrive while no window events run are counted and taken,
    // in order; taking them empties the buffer.
    void bytesSeenWithoutEventLoop()
    {
        CommPort port;
        port.setDevice(com());
        openPort(port);
        QVERIFY(pty->write("abc"));
        QElapsedTimer elapsed;
        elapsed.start();
        while (port.inBufferCount() < 3 && elapsed.elapsed() < 3000)
            QThread::msleep(5); // sleeps without running events
        QCOMPARE(port.inBufferCount(), 3);
        QVERIFY(pty->write("de"));
        QThread::msleep(50);
        QCOMPARE(port.input(), QByteArray("abcde"));
        QCOMPARE(port.inBufferCount(), 0);
        QCOMPARE(port.input(), QByteArray());
    }

    // The tap sees both directions in the order the port hands bytes on,
    // whichever call took them in.
    void tapSeesBothDirections()
    {
        CommPort port;
        port.setDevice(com());
        QList<QPair<bool, QByteArray>> seen;
        port.setTap([&](bool sent, const QByteArray &bytes) { seen.append({sent, bytes}); });
        openPort(port);
        port.output("$@&$");
        QCOMPARE(pty->read(4, 3000), QByteArray("$@&$"));
        QVERIFY(pty->write("?V1.3"));
        QVERIFY(port.waitForInput(3000));
        QThread::msleep(20);
        QByteArray got = port.input();
        port.output(":00000001FF");
        QVERIFY(pty->write("@"));
        QVERIFY(port.waitForInput(3000));
        got += port.input();
        QCOMPARE(got, QByteArray("?V1.3@"));

        QByteArray received;
        QList<bool> directions;
        for (const auto &[sent, bytes] : seen) {
            if (directions.isEmpty() || directions.last() != sent)
                directions << sent;
            if (!sent)
                received += bytes;
        }
        QCOMPARE(directions, (QList<bool>{true, false, true, false}));
        QCOMPARE(received, got);
        QCOMPARE(seen.at(0).second, QByteArray("$@&$"));
    }

    void waitForInputTiming_data()
    {
        QTest::addColumn<int>("sendAfterMs"); // -1: nothing is sent
        QTest::addColumn<int>("timeoutMs");
        QTest::addColumn<bool>("expected");
        QTest::addColumn<int>("minMs");
        QTest::addColumn<int>("maxMs");
        QTest::newRow("byte already waiting") << 0 << 5000 << true << 0 << 1000;
        QTest::newRow("byte after 150 ms") << 150 << 5000 << true << 120 << 1500;
        QTest::newRow("nothing within 300 ms") << -1 << 300 << false << 290 << 1500;
    }

    // The wait ends as soon as a byte is there, or at its timeout. (That it
    // sleeps meanwhile instead of spinning: perf_comm_port.)
    void waitForInputTiming()
    {
        QFETCH(int, sendAfterMs);
        QFETCH(int, timeoutMs);
        QFETCH(bool, expected);
        QFETCH(int, minMs);
        QFETCH(int, maxMs);
        CommPort port;
        port.setDevice(com());
        openPort(port);
        if (sendAfterMs == 0) {
            QVERIFY(pty->write("x"));
            QThread::msleep(50);
        }
        std::thread sender;
        if (sendAfterMs > 0) {
            sender = std::thread([this, sendAfterMs] {
                QThread::msleep(sendAfterMs);
                pty->write("x");
            });
        }
        QElapsedTimer elapsed;
        elapsed.start();
        const bool result = port.waitForInput(timeoutMs);
        const qint64 waited = elapsed.elapsed();
        if (sender.joinable())
            sender.join();
        QCOMPARE(result, expected);
        QVERIFY2(waited >= minMs && waited <= maxMs, qPrintable(QString::number(waited)));
        QCOMPARE(port.input(), expected ? QByteArray("x") : QByteArray());
    }

    void xonXoff_data()
    {
        QTest::addColumn<bool>("eventLoop");
        QTest::newRow("window events run") << true;
        QTest::newRow("waits without window events") << false;
    }

    // With handshaking 1, the other side's XOFF holds output back; another
    // byte does not release it, XON does. XON and XOFF are not input.
    void xonXoff()
    {
        QFETCH(bool, eventLoop);
        CommPort port;
        port.setDevice(com());
        port.setHandshaking(1);
        openPort(port);
        QVERIFY(pty->slaveInputFlags() & IXON);
        QVERIFY(pty->slaveInputFlags() & IXOFF);
        QVERIFY(!(pty->slaveInputFlags() & IXANY));

        // Lets the port do its work for a while and returns what left it.
        const auto drive = [&](int ms, int expectedBytes) {
            return wireWhile(*pty, ms, expectedBytes, [&] { eventLoop ? QTest::qWait(10) : void(port.waitForInput(10)); });
        };

        QVERIFY(pty->write("\x13"));
        QThread::msleep(50);
        port.output("hello");
        QCOMPARE(drive(300, 5), QByteArray());

        QVERIFY(pty->write("A"));
        QCOMPARE(drive(300, 5), QByteArray());

        QVERIFY(pty->write("\x11"));
        QCOMPARE(drive(3000, 5), QByteArray("hello"));
        QCOMPARE(port.input(), QByteArray("A"));
    }

    // Output held back by XOFF neither blocks the sender nor the closing:
    // Output returns at once however much waits, and closing gives up on
    // the held bytes after a short grace.
    void heldOutputBlocksNothing()
    {
        CommPort port;
        port.setDevice(com());
        port.setHandshaking(1);
        openPort(port);
        QVERIFY(pty->write("\x13"));
        QThread::msleep(50);
        QElapsedTimer elapsed;
        elapsed.start();
        for (int i = 0; i < 16; ++i)
            port.output(QByteArray(4096, 'h'));
        QVERIFY2(elapsed.elapsed() < 500, qPrintable(QString::number(elapsed.elapsed())));
        elapsed.restart();
        port.setPortOpen(false);
        QVERIFY2(elapsed.elapsed() < 1500, qPrintable(QString::number(elapsed.elapsed())));
        QVERIFY(!port.portOpen());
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
        port.output("ok");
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

    // A number without a device, a device that does not exist and a file
    // that is no device fail the opening with a reason that names them; the control stays closed and
    // opens once the device is there.
    void missingDevice()
    {
        CommPort port;
        port.setDevice(com(3));
        QString reason = failureOf([&] { port.setPortOpen(true); });
        QVERIFY2(reason.contains(QStringLiteral("Com 3")), qPrintable(reason));
        QVERIFY(!port.portOpen());

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString slave = device;
        device = dir.filePath(QStringLiteral("ttyGone0"));
        port.setDevice(com(1));
        reason = failureOf([&] { port.setPortOpen(true); });
        QVERIFY2(reason.contains(device) && reason.contains(QStringLiteral("Com 1")), qPrintable(reason));
        QVERIFY(!port.portOpen());
        QCOMPARE(port.deviceName(), device);
        QVERIFY(!failureOf([&] { port.input(); }).isEmpty());

        device = dir.filePath(QStringLiteral("notes.txt"));
        port.setDevice(com());
        QFile file(device);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        reason = failureOf([&] { port.setPortOpen(true); });
        QVERIFY2(reason.contains(device) && reason.contains(QStringLiteral("not a serial device")), qPrintable(reason));
        QVERIFY(!port.portOpen());

        // A device, but no terminal: not a matter of settings.
        device = QStringLiteral("/dev/null");
        port.setDevice(com());
        reason = failureOf([&] { port.setPortOpen(true); });
        QVERIFY2(reason.contains(QStringLiteral("/dev/null is not a serial device: a character device, but not a "
                                                "terminal")),
                 qPrintable(reason));
        QVERIFY2(!reason.contains(QStringLiteral("refused the settings")), qPrintable(reason));
        QVERIFY(!port.portOpen());

        device = slave;
        port.setDevice(com());
        openPort(port);
        QCOMPARE(port.deviceName(), slave);
    }

    // A second control cannot open a device that the first holds; once the
    // first closes it, the second can.
    void deviceHeldByAnotherPort()
    {
        CommPort first;
        first.setDevice(com());
        CommPort second;
        second.setDevice(com());
        openPort(first);
        const QString reason = failureOf([&] { second.setPortOpen(true); });
        QVERIFY2(reason.contains(device), qPrintable(reason));
        QVERIFY(!second.portOpen());

        // The first goes on working.
        first.output("still here");
        QCOMPARE(pty->read(10, 3000), QByteArray("still here"));

        first.setPortOpen(false);
        first.setPortOpen(false); // closing a closed port does nothing
        openPort(second);
    }

    // Operations on a closed port fail; they do not wait or crash.
    void closedPortOperations()
    {
        CommPort port;
        port.setDevice(com());
        const QString reason = failureOf([&] { port.output("x"); });
        QVERIFY2(reason.contains(QStringLiteral("not open")), qPrintable(reason));
        QVERIFY(!failureOf([&] { port.input(); }).isEmpty());
        QVERIFY(!failureOf([&] { port.inBufferCount(); }).isEmpty());
        QVERIFY(!failureOf([&] { port.waitForInput(5000); }).isEmpty());
    }

    void deviceVanishes_data()
    {
        QTest::addColumn<QString>("noticedBy");
        QTest::newRow("window events") << "events";
        QTest::newRow("InBufferCount") << "count";
        QTest::newRow("Input") << "input";
        QTest::newRow("Output") << "output";
        QTest::newRow("waitForInput") << "wait";
    }

    // A device that vanishes while open closes the port once: the next
    // operation fails naming it and the port reads as closed (and nothing
    // burns the CPU afterwards: perf_comm_port). The control opens again when
    // a device is there.
    void deviceVanishes()
    {
        QFETCH(QString, noticedBy);
        CommPort port;
        port.setDevice(com());
        openPort(port);
        const QString slave = device;
        pty->closeMaster();

        QString reason;
        if (noticedBy == QLatin1String("events")) {
            QTest::qWait(100);
            QVERIFY(!port.portOpen());
            reason = failureOf([&] { port.inBufferCount(); });
        } else if (noticedBy == QLatin1String("count")) {
            reason = failureOf([&] { port.inBufferCount(); });
        } else if (noticedBy == QLatin1String("input")) {
            reason = failureOf([&] { port.input(); });
        } else if (noticedBy == QLatin1String("output")) {
            // The first bytes may still be taken by the kernel; a few tries
            // reach the vanished device.
            for (int i = 0; i < 5 && reason.isEmpty(); ++i)
                reason = failureOf([&] { port.output("x"); });
        } else {
            QElapsedTimer elapsed;
            elapsed.start();
            reason = failureOf([&] { port.waitForInput(3000); });
            QVERIFY2(elapsed.elapsed() < 1000, qPrintable(QString::number(elapsed.elapsed())));
        }
        QVERIFY2(reason.contains(slave), qPrintable(reason));
        QVERIFY(!port.portOpen());

        // Every operation keeps failing with the same reason until the port
        // is closed or opened again.
        QCOMPARE(failureOf([&] { port.input(); }), reason);
        QCOMPARE(failureOf([&] { port.output("x"); }), reason);
        QCOMPARE(failureOf([&] { port.waitForInput(10); }), reason);

        QTest::qWait(300);
        QVERIFY(!port.portOpen());

        QCOMPARE(failureOf([&] { port.setPortOpen(false); }), QString());
        QVERIFY(failureOf([&] { port.input(); }).contains(QStringLiteral("not open")));

        pty = std::make_unique<PtyPair>();
        device = pty->slavePath();
        port.setDevice(com());
        openPort(port);
        port.output("back");
        QCOMPARE(pty->read(4, 3000), QByteArray("back"));
    }
};

QTEST_GUILESS_MAIN(TestCommPort)
#include "test_comm_port.moc"
