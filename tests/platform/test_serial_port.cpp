#include "platform/serial_port.h"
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
QByteArray collect(SerialPort &port, int count, int timeoutMs, bool eventLoop)
{
    return collectReceived(
        count, timeoutMs, [&] { eventLoop ? QTest::qWait(10) : void(port.waitForInput(10)); }, [&] { return port.read(); });
}

} // namespace

class TestSerialPort : public QObject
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

    void openPort(SerialPort &port)
    {
        const QString reason = failureOf([&] { port.open(); });
        QVERIFY2(reason.isEmpty(), qPrintable(reason));
        QVERIFY(port.isOpen());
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

    // The settings a port starts with apply at the first opening; settings
    // set while closed apply at the next opening and stay for later ones;
    // set while open they apply at once. A rate below 1 and settings the
    // device refuses (1.5 stop bits at 8 data bits) change nothing.
    void settingsApplyAtOpeningAndPersist()
    {
        SerialPort port;
        port.setDevice(com());
        QVERIFY(port.settings() == LineSettings{});
        openPort(port);
        QCOMPARE(heldRateAndStopBits(), QStringLiteral("57600,1"));
        port.close();

        const LineSettings slow{.baudRate = 14400, .stopBits = LineSettings::StopBits::Two};
        port.setSettings(slow);
        for (const int refused : {0, -9600})
            QVERIFY(!failureOf([&] { port.setSettings(LineSettings{.baudRate = refused}); }).isEmpty());
        QVERIFY(port.settings() == slow);
        openPort(port);
        QCOMPARE(heldRateAndStopBits(), QStringLiteral("14400,2"));
        port.close();
        openPort(port);
        QCOMPARE(heldRateAndStopBits(), QStringLiteral("14400,2"));

        const LineSettings fast{.baudRate = 230400, .handshaking = LineSettings::Handshaking::XonXoff};
        port.setSettings(fast);
        QCOMPARE(heldRateAndStopBits(), QStringLiteral("230400,1"));
        QVERIFY(pty->slaveInputFlags() & IXON);
        const QString reason = failureOf([&] {
            port.setSettings(LineSettings{.baudRate = 2400, .stopBits = LineSettings::StopBits::OneAndHalf});
        });
        QVERIFY2(reason.contains(device), qPrintable(reason));
        QVERIFY(port.settings() == fast);
        QCOMPARE(heldRateAndStopBits(), QStringLiteral("230400,1"));
        port.close();
        openPort(port);
        QCOMPARE(heldRateAndStopBits(), QStringLiteral("230400,1"));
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
        SerialPort port;
        port.setDevice(com());
        port.setSettings(LineSettings{.handshaking = LineSettings::Handshaking::None});
        openPort(port);
        const QByteArray all = allByteValues();

        port.write(all);
        QCOMPARE(pty->read(all.size(), 3000).toHex(' '), all.toHex(' '));

        QVERIFY(pty->write(all));
        QCOMPARE(collect(port, all.size(), 3000, eventLoop).toHex(' '), all.toHex(' '));
    }

    // read and bytesWaiting never wait: with nothing received they return at
    // once, empty and 0.
    void inputEmptyWithoutWaiting()
    {
        SerialPort port;
        port.setDevice(com());
        openPort(port);
        QElapsedTimer elapsed;
        elapsed.start();
        for (int i = 0; i < 20; ++i) {
            QCOMPARE(port.bytesWaiting(), qint64(0));
            QCOMPARE(port.read(), QByteArray());
        }
        QVERIFY2(elapsed.elapsed() < 500, qPrintable(QString::number(elapsed.elapsed())));
    }

    // Bytes that arrive while no window events run are counted and taken,
    // in order; taking them empties the buffer.
    void bytesSeenWithoutEventLoop()
    {
        SerialPort port;
        port.setDevice(com());
        openPort(port);
        QVERIFY(pty->write("abc"));
        QElapsedTimer elapsed;
        elapsed.start();
        while (port.bytesWaiting() < 3 && elapsed.elapsed() < 3000)
            QThread::msleep(5); // sleeps without running events
        QCOMPARE(port.bytesWaiting(), qint64(3));
        QVERIFY(pty->write("de"));
        QThread::msleep(50);
        QCOMPARE(port.read(), QByteArray("abcde"));
        QCOMPARE(port.bytesWaiting(), qint64(0));
        QCOMPARE(port.read(), QByteArray());
    }

    // The tap sees both directions in the order the port hands bytes on,
    // whichever call took them in.
    void tapSeesBothDirections()
    {
        SerialPort port;
        port.setDevice(com());
        QList<QPair<bool, QByteArray>> seen;
        port.setTap([&](bool sent, const QByteArray &bytes) { seen.append({sent, bytes}); });
        openPort(port);
        port.write("$@&$");
        QCOMPARE(pty->read(4, 3000), QByteArray("$@&$"));
        QVERIFY(pty->write("?V1.3"));
        QVERIFY(port.waitForInput(3000));
        QThread::msleep(20);
        QByteArray got = port.read();
        port.write(":00000001FF");
        QVERIFY(pty->write("@"));
        QVERIFY(port.waitForInput(3000));
        got += port.read();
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
    // sleeps meanwhile instead of spinning: perf_serial_port.)
    void waitForInputTiming()
    {
        QFETCH(int, sendAfterMs);
        QFETCH(int, timeoutMs);
        QFETCH(bool, expected);
        QFETCH(int, minMs);
        QFETCH(int, maxMs);
        SerialPort port;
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
        QCOMPARE(port.read(), expected ? QByteArray("x") : QByteArray());
    }

    void xonXoff_data()
    {
        QTest::addColumn<bool>("eventLoop");
        QTest::newRow("window events run") << true;
        QTest::newRow("waits without window events") << false;
    }

    // With XON/XOFF handshaking, the other side's XOFF holds output back; another
    // byte does not release it, XON does. XON and XOFF are not input.
    void xonXoff()
    {
        QFETCH(bool, eventLoop);
        SerialPort port;
        port.setDevice(com());
        port.setSettings(LineSettings{.handshaking = LineSettings::Handshaking::XonXoff});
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
        port.write("hello");
        QCOMPARE(drive(300, 5), QByteArray());

        QVERIFY(pty->write("A"));
        QCOMPARE(drive(300, 5), QByteArray());

        QVERIFY(pty->write("\x11"));
        QCOMPARE(drive(3000, 5), QByteArray("hello"));
        QCOMPARE(port.read(), QByteArray("A"));
    }

    // Output held back by XOFF neither blocks the sender nor the closing:
    // write returns at once however much waits, and closing gives up on
    // the held bytes after a short grace.
    void heldOutputBlocksNothing()
    {
        SerialPort port;
        port.setDevice(com());
        port.setSettings(LineSettings{.handshaking = LineSettings::Handshaking::XonXoff});
        openPort(port);
        QVERIFY(pty->write("\x13"));
        QThread::msleep(50);
        QElapsedTimer elapsed;
        elapsed.start();
        for (int i = 0; i < 16; ++i)
            port.write(QByteArray(4096, 'h'));
        QVERIFY2(elapsed.elapsed() < 500, qPrintable(QString::number(elapsed.elapsed())));
        elapsed.restart();
        port.close();
        QVERIFY2(elapsed.elapsed() < 1500, qPrintable(QString::number(elapsed.elapsed())));
        QVERIFY(!port.isOpen());
    }

    // A number without a device, a device that does not exist and a file
    // that is no device fail the opening with a reason that names them; the
    // port stays closed and opens once the device is there.
    void missingDevice()
    {
        SerialPort port;
        port.setDevice(com(3));
        QString reason = failureOf([&] { port.open(); });
        QVERIFY2(reason.contains(QStringLiteral("Com 3")), qPrintable(reason));
        QVERIFY(!port.isOpen());

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString slave = device;
        device = dir.filePath(QStringLiteral("ttyGone0"));
        port.setDevice(com(1));
        reason = failureOf([&] { port.open(); });
        QVERIFY2(reason.contains(device) && reason.contains(QStringLiteral("Com 1")), qPrintable(reason));
        QVERIFY(!port.isOpen());
        QCOMPARE(port.deviceName(), device);
        QVERIFY(!failureOf([&] { port.read(); }).isEmpty());

        device = dir.filePath(QStringLiteral("notes.txt"));
        port.setDevice(com());
        QFile file(device);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        reason = failureOf([&] { port.open(); });
        QVERIFY2(reason.contains(device) && reason.contains(QStringLiteral("not a serial device")), qPrintable(reason));
        QVERIFY(!port.isOpen());

        // A device, but no terminal: not a matter of settings.
        device = QStringLiteral("/dev/null");
        port.setDevice(com());
        reason = failureOf([&] { port.open(); });
        QVERIFY2(reason.contains(QStringLiteral("/dev/null is not a serial device: a character device, but not a "
                                                "terminal")),
                 qPrintable(reason));
        QVERIFY2(!reason.contains(QStringLiteral("refused the settings")), qPrintable(reason));
        QVERIFY(!port.isOpen());

        device = slave;
        port.setDevice(com());
        openPort(port);
        QCOMPARE(port.deviceName(), slave);
    }

    // A second port cannot open a device that the first holds; once the
    // first closes it, the second can.
    void deviceHeldByAnotherPort()
    {
        SerialPort first;
        first.setDevice(com());
        SerialPort second;
        second.setDevice(com());
        openPort(first);
        const QString reason = failureOf([&] { second.open(); });
        QVERIFY2(reason.contains(device), qPrintable(reason));
        QVERIFY(!second.isOpen());

        // The first goes on working.
        first.write("still here");
        QCOMPARE(pty->read(10, 3000), QByteArray("still here"));

        first.close();
        first.close(); // closing a closed port does nothing
        openPort(second);
    }

    // Operations on a closed port fail; they do not wait or crash.
    void closedPortOperations()
    {
        SerialPort port;
        port.setDevice(com());
        const QString reason = failureOf([&] { port.write("x"); });
        QVERIFY2(reason.contains(QStringLiteral("not open")), qPrintable(reason));
        QVERIFY(!failureOf([&] { port.read(); }).isEmpty());
        QVERIFY(!failureOf([&] { port.bytesWaiting(); }).isEmpty());
        QVERIFY(!failureOf([&] { port.waitForInput(5000); }).isEmpty());
    }

    void deviceVanishes_data()
    {
        QTest::addColumn<QString>("noticedBy");
        QTest::newRow("window events") << "events";
        QTest::newRow("bytesWaiting") << "count";
        QTest::newRow("read") << "input";
        QTest::newRow("write") << "output";
        QTest::newRow("waitForInput") << "wait";
    }

    // A device that vanishes while open closes the port once: the next
    // operation fails naming it and the port reads as closed (and nothing
    // burns the CPU afterwards: perf_serial_port). The port opens again when a
    // device is there.
    void deviceVanishes()
    {
        QFETCH(QString, noticedBy);
        SerialPort port;
        port.setDevice(com());
        openPort(port);
        const QString slave = device;
        pty->closeMaster();

        QString reason;
        if (noticedBy == QLatin1String("events")) {
            QTest::qWait(100);
            QVERIFY(!port.isOpen());
            reason = failureOf([&] { port.bytesWaiting(); });
        } else if (noticedBy == QLatin1String("count")) {
            reason = failureOf([&] { port.bytesWaiting(); });
        } else if (noticedBy == QLatin1String("input")) {
            reason = failureOf([&] { port.read(); });
        } else if (noticedBy == QLatin1String("output")) {
            // The first bytes may still be taken by the kernel; a few tries
            // reach the vanished device.
            for (int i = 0; i < 5 && reason.isEmpty(); ++i)
                reason = failureOf([&] { port.write("x"); });
        } else {
            QElapsedTimer elapsed;
            elapsed.start();
            reason = failureOf([&] { port.waitForInput(3000); });
            QVERIFY2(elapsed.elapsed() < 1000, qPrintable(QString::number(elapsed.elapsed())));
        }
        QVERIFY2(reason.contains(slave), qPrintable(reason));
        QVERIFY(!port.isOpen());

        // Every operation keeps failing with the same reason until the port
        // is closed or opened again.
        QCOMPARE(failureOf([&] { port.read(); }), reason);
        QCOMPARE(failureOf([&] { port.write("x"); }), reason);
        QCOMPARE(failureOf([&] { port.waitForInput(10); }), reason);

        QTest::qWait(300);
        QVERIFY(!port.isOpen());

        QCOMPARE(failureOf([&] { port.close(); }), QString());
        QVERIFY(failureOf([&] { port.read(); }).contains(QStringLiteral("not open")));

        pty = std::make_unique<PtyPair>();
        device = pty->slavePath();
        port.setDevice(com());
        openPort(port);
        port.write("back");
        QCOMPARE(pty->read(4, 3000), QByteArray("back"));
    }
};

QTEST_GUILESS_MAIN(TestSerialPort)
#include "test_serial_port.moc"
