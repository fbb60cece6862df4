// The one owner of a serial device, both implementations on real
// pseudo-terminals: the one on its own descriptor (POSIX) and the one over
// QSerialPort kept for systems without it. Every behaviour test runs against
// both, so that the one this system does not choose does not rot.

#include "platform/device_access.h"
#include "platform/serial_link.h"
#include "support/failure_capture.h"
#include "support/file_helpers.h"
#include "support/pty_pair.h"
#include "support/serial_bytes.h"

#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <termios.h>
#include <thread>
#include <unistd.h>

using MakeLink = std::function<std::unique_ptr<SerialLink>()>;
Q_DECLARE_METATYPE(MakeLink)
Q_DECLARE_METATYPE(LineSettings)
Q_DECLARE_METATYPE(LineSettings::Handshaking)

namespace {

struct Implementation
{
    const char *name;
    MakeLink make;
};

const std::vector<Implementation> &implementations()
{
    static const std::vector<Implementation> all{
        {"posix", [] { return makePosixSerialLink(nullptr); }},
        {"qt", [] { return makeQtSerialLink(); }},
    };
    return all;
}

// One row per implementation, for tests that take no data of their own.
void addImplementations()
{
    QTest::addColumn<MakeLink>("make");
    for (const Implementation &implementation : implementations())
        QTest::newRow(implementation.name) << implementation.make;
}

LineSettings settings(int rate, LineSettings::StopBits stopBits = LineSettings::StopBits::One,
                      LineSettings::Handshaking handshaking = LineSettings::Handshaking::None)
{
    LineSettings s;
    s.baudRate = rate;
    s.stopBits = stopBits;
    s.handshaking = handshaking;
    return s;
}


// Collects what the link receives, letting window events run or not, until
// count bytes are in or timeoutMs passes.
QByteArray collect(SerialLink &link, int count, int timeoutMs, bool eventLoop)
{
    return collectReceived(
        count, timeoutMs, [&] { eventLoop ? QTest::qWait(10) : void(link.waitForInput(10)); }, [&] { return link.read(); });
}

} // namespace

class TestSerialLink : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<PtyPair> pty;

    void open(SerialLink &link, const LineSettings &s = LineSettings())
    {
        const QString reason = failureOf([&] { link.open(pty->slavePath(), s, QStringLiteral("Com 1")); });
        QVERIFY2(reason.isEmpty(), qPrintable(reason));
        QVERIFY(link.isOpen());
    }

private slots:
    void init()
    {
        pty = std::make_unique<PtyPair>();
        QVERIFY2(pty->isOpen(), qPrintable(pty->errorString()));
    }

    void cleanup() { pty.reset(); }

    void settingsReachTheTerminal_data()
    {
        QTest::addColumn<MakeLink>("make");
        QTest::addColumn<LineSettings>("written");
        QTest::addColumn<QString>("held");
        using S = LineSettings::StopBits;
        const struct
        {
            const char *name;
            LineSettings settings;
            const char *held;
        } cases[] = {
            {"1200", settings(1200), "1200,1"},
            {"14400, no B-constant", settings(14400), "14400,1"},
            {"56000, no B-constant", settings(56000), "56000,1"},
            {"115200, two stop bits", settings(115200, S::Two), "115200,2"},
            {"250000", settings(250000), "250000,1"},
            {"1000000", settings(1000000), "1000000,1"},
        };
        for (const Implementation &implementation : implementations())
            for (const auto &c : cases)
                QTest::addRow("%s: %s", implementation.name, c.name)
                    << implementation.make << c.settings << QString::fromLatin1(c.held);
    }

    // Any rate reaches the terminal as a number, standard or not.
    void settingsReachTheTerminal()
    {
        QFETCH(MakeLink, make);
        QFETCH(LineSettings, written);
        QFETCH(QString, held);
        const auto link = make();
        open(*link, written);
        QCOMPARE(rateAndStopBitsOf(pty->slaveSettings()), held);
        // Applied while open they take effect at once.
        link->apply(settings(4800, LineSettings::StopBits::Two));
        QCOMPARE(rateAndStopBitsOf(pty->slaveSettings()), QStringLiteral("4800,2"));
        link->close();
        QVERIFY(!link->isOpen());
    }

    void refusedSettingsChangeNothing_data() { addImplementations(); }

    // 1.5 stop bits exist only at 5 data bits: refused at the opening, which
    // names the device and the settings, or while open, where the previous
    // settings stay in force.
    void refusedSettingsChangeNothing()
    {
        QFETCH(MakeLink, make);
        const auto link = make();
        const QString reason = failureOf(
            [&] { link->open(pty->slavePath(), settings(4800, LineSettings::StopBits::OneAndHalf), "Com 2"); });
        QVERIFY2(reason.startsWith(QStringLiteral("Com 2: ")) && reason.contains(QStringLiteral("4800,n,8,1.5")),
                 qPrintable(reason));
        QVERIFY(!link->isOpen());
        open(*link, settings(9600));
        QVERIFY(!failureOf([&] { link->apply(settings(2400, LineSettings::StopBits::OneAndHalf)); }).isEmpty());
        QCOMPARE(rateAndStopBitsOf(pty->slaveSettings()), QStringLiteral("9600,1"));
        LineSettings fiveBits = settings(2400, LineSettings::StopBits::OneAndHalf);
        fiveBits.dataBits = 5;
        link->apply(fiveBits);
        QCOMPARE(rateAndStopBitsOf(pty->slaveSettings()), QStringLiteral("2400,2"));
    }

    void bytesUnchanged_data()
    {
        QTest::addColumn<MakeLink>("make");
        QTest::addColumn<bool>("eventLoop");
        for (const Implementation &implementation : implementations()) {
            QTest::addRow("%s: window events run", implementation.name) << implementation.make << true;
            QTest::addRow("%s: no window events", implementation.name) << implementation.make << false;
        }
    }

    // Every byte value crosses unchanged in both directions, taken by reads
    // or by the window's event loop.
    void bytesUnchanged()
    {
        QFETCH(MakeLink, make);
        QFETCH(bool, eventLoop);
        const auto link = make();
        open(*link);
        const QByteArray all = allByteValues();
        link->write(all);
        QCOMPARE(pty->read(all.size(), 3000).toHex(' '), all.toHex(' '));
        QVERIFY(pty->write(all));
        QCOMPARE(collect(*link, all.size(), 3000, eventLoop).toHex(' '), all.toHex(' '));
    }

    void readingNeverWaits_data() { addImplementations(); }

    // Reads and counts return at once: nothing, then what arrived, in order.
    void readingNeverWaits()
    {
        QFETCH(MakeLink, make);
        const auto link = make();
        open(*link);
        QCOMPARE(link->bytesWaiting(), 0);
        QCOMPARE(link->read(), QByteArray());
        QVERIFY(pty->write("abc"));
        QElapsedTimer elapsed;
        elapsed.start();
        while (link->bytesWaiting() < 3 && elapsed.elapsed() < 3000)
            QThread::msleep(5); // sleeps without running events
        QCOMPARE(link->bytesWaiting(), 3);
        QVERIFY(pty->write("de"));
        QThread::msleep(50);
        QCOMPARE(link->read(), QByteArray("abcde"));
        QCOMPARE(link->bytesWaiting(), 0);
    }

    void waitForInputBound_data()
    {
        QTest::addColumn<MakeLink>("make");
        QTest::addColumn<int>("sendAfterMs"); // -1: nothing is sent
        QTest::addColumn<bool>("expected");
        for (const Implementation &implementation : implementations()) {
            QTest::addRow("%s: byte after 100 ms", implementation.name) << implementation.make << 100 << true;
            QTest::addRow("%s: nothing", implementation.name) << implementation.make << -1 << false;
        }
    }

    // A wait ends when a byte comes, or at its bound, not before.
    void waitForInputBound()
    {
        QFETCH(MakeLink, make);
        QFETCH(int, sendAfterMs);
        QFETCH(bool, expected);
        const auto link = make();
        open(*link);
        std::thread sender;
        if (sendAfterMs > 0)
            sender = std::thread([this, sendAfterMs] {
                QThread::msleep(sendAfterMs);
                pty->write("x");
            });
        QElapsedTimer elapsed;
        elapsed.start();
        const bool result = link->waitForInput(expected ? 5000 : 300);
        const qint64 waited = elapsed.elapsed();
        if (sender.joinable())
            sender.join();
        QCOMPARE(result, expected);
        QVERIFY2(expected ? waited < 4000 : waited >= 290, qPrintable(QString::number(waited)));
        QCOMPARE(link->read(), expected ? QByteArray("x") : QByteArray());
    }

    void arrivingBytesWakeTheEventLoop_data() { addImplementations(); }

    // A window that sleeps in its event loop wakes when bytes arrive (the
    // engine lets events run while it waits for an answer), long before a
    // timer that would end the sleep otherwise.
    void arrivingBytesWakeTheEventLoop()
    {
        QFETCH(MakeLink, make);
        const auto link = make();
        open(*link);
        bool timerFired = false;
        QTimer timer;
        timer.setSingleShot(true);
        connect(&timer, &QTimer::timeout, [&] { timerFired = true; });
        timer.start(5000);
        std::thread sender([this] {
            QThread::msleep(100);
            pty->write("y");
        });
        while (!timerFired && link->bytesWaiting() == 0)
            QAbstractEventDispatcher::instance()->processEvents(QEventLoop::WaitForMoreEvents);
        sender.join();
        QVERIFY(!timerFired);
        QCOMPARE(link->read(), QByteArray("y"));
    }

    void xonXoff_data() { addImplementations(); }

    // XOFF holds output back, another byte does not release it, XON does;
    // XON and XOFF are not input. Output held back blocks neither writing
    // nor closing.
    void xonXoff()
    {
        QFETCH(MakeLink, make);
        const auto link = make();
        open(*link, settings(57600, LineSettings::StopBits::One, LineSettings::Handshaking::XonXoff));
        QVERIFY(pty->slaveInputFlags() & IXON);
        QVERIFY(pty->slaveInputFlags() & IXOFF);
        QVERIFY(!(pty->slaveInputFlags() & IXANY));
        const auto drive = [&](int ms, int expectedBytes) {
            return wireWhile(*pty, ms, expectedBytes, [&] { link->waitForInput(10); });
        };
        QVERIFY(pty->write("\x13"));
        QThread::msleep(50);
        link->write("hello");
        QCOMPARE(drive(300, 5), QByteArray());
        QVERIFY(pty->write("A"));
        QCOMPARE(drive(300, 5), QByteArray());
        QVERIFY(pty->write("\x11"));
        QCOMPARE(drive(3000, 5), QByteArray("hello"));
        QCOMPARE(link->read(), QByteArray("A"));

        QVERIFY(pty->write("\x13"));
        QThread::msleep(50);
        QElapsedTimer elapsed;
        elapsed.start();
        for (int i = 0; i < 16; ++i)
            link->write(QByteArray(4096, 'h'));
        link->close();
        QVERIFY2(elapsed.elapsed() < 2000, qPrintable(QString::number(elapsed.elapsed())));
        QVERIFY(!link->isOpen());
    }

    void handshakingFlags_data()
    {
        using H = LineSettings::Handshaking;
        QTest::addColumn<MakeLink>("make");
        QTest::addColumn<H>("handshaking");
        QTest::addColumn<bool>("xonXoff");
        for (const Implementation &implementation : implementations()) {
            QTest::addRow("%s: none", implementation.name) << implementation.make << H::None << false;
            QTest::addRow("%s: XON/XOFF", implementation.name) << implementation.make << H::XonXoff << true;
            QTest::addRow("%s: RTS/CTS", implementation.name) << implementation.make << H::RtsCts << false;
            QTest::addRow("%s: both", implementation.name) << implementation.make << H::Both << true;
        }
    }

    // Each handshaking sets XON/XOFF or not, never IXANY, at the opening and
    // when applied to the open device.
    void handshakingFlags()
    {
        QFETCH(MakeLink, make);
        QFETCH(LineSettings::Handshaking, handshaking);
        QFETCH(bool, xonXoff);
        const auto link = make();
        open(*link, settings(9600, LineSettings::StopBits::One, handshaking));
        QCOMPARE(bool(pty->slaveInputFlags() & IXON), xonXoff);
        QVERIFY(!(pty->slaveInputFlags() & IXANY));
        link->apply(settings(9600));
        QVERIFY(!(pty->slaveInputFlags() & IXON));
        link->apply(settings(9600, LineSettings::StopBits::One, handshaking));
        QCOMPARE(bool(pty->slaveInputFlags() & IXON), xonXoff);
    }

    void deviceVanishes_data()
    {
        QTest::addColumn<MakeLink>("make");
        QTest::addColumn<QString>("noticedBy");
        for (const Implementation &implementation : implementations())
            for (const char *by : {"events", "read", "count", "write", "wait"})
                QTest::addRow("%s: %s", implementation.name, by) << implementation.make << QString::fromLatin1(by);
    }

    // A device that vanishes closes the link, whichever call or the event
    // loop notices it; every operation then says why, naming the device,
    // until the link is closed; it opens again when a device is there.
    void deviceVanishes()
    {
        QFETCH(MakeLink, make);
        QFETCH(QString, noticedBy);
        const auto link = make();
        open(*link);
        pty->closeMaster();
        const QMap<QString, std::function<void()>> notice{
            {"events", [&] { QTest::qWait(100); link->read(); }},
            {"read", [&] { link->read(); }},
            {"count", [&] { link->bytesWaiting(); }},
            {"write", [&] { for (int i = 0; i < 5; ++i) link->write("x"); }},
            {"wait", [&] { link->waitForInput(3000); }},
        };
        QElapsedTimer elapsed;
        elapsed.start();
        const QString reason = failureOf(notice.value(noticedBy));
        QVERIFY2(elapsed.elapsed() < 1500, qPrintable(QString::number(elapsed.elapsed())));
        QVERIFY2(reason.startsWith(QStringLiteral("Com 1: the device went away")), qPrintable(reason));
        QVERIFY(!link->isOpen());
        QVERIFY(link->lostReason() == reason);
        QCOMPARE(failureOf([&] { link->read(); }), reason);
        QCOMPARE(failureOf([&] { link->write("x"); }), reason);
        QCOMPARE(failureOf([&] { link->waitForInput(10); }), reason);
        QCOMPARE(failureOf([&] { link->close(); }), QString());
        QVERIFY(failureOf([&] { link->read(); }).contains(QStringLiteral("not open")));

        pty = std::make_unique<PtyPair>();
        open(*link);
        link->write("back");
        QCOMPARE(pty->read(4, 3000), QByteArray("back"));
    }

    void oneOwnerAtATime_data() { addImplementations(); }

    // A second link cannot have a device that the first holds; the first
    // goes on working, and once it closes the second opens.
    void oneOwnerAtATime()
    {
        QFETCH(MakeLink, make);
        const auto first = make();
        const auto second = make();
        open(*first);
        const QString reason =
            failureOf([&] { second->open(pty->slavePath(), LineSettings(), QStringLiteral("Com 2")); });
        QVERIFY2(reason.startsWith(QStringLiteral("Com 2: ")), qPrintable(reason));
        QVERIFY2(reason.contains(QStringLiteral("in use")) || reason.contains(QStringLiteral("locked")),
                 qPrintable(reason));
        QVERIFY(!second->isOpen());
        first->write("still here");
        QCOMPARE(pty->read(10, 3000), QByteArray("still here"));
        first->close();
        open(*second);
    }

    void whatIsNoSerialDevice_data()
    {
        QTest::addColumn<MakeLink>("make");
        QTest::addColumn<QString>("name"); // in a temporary folder unless absolute
        QTest::addColumn<bool>("makeFile");
        QTest::addColumn<QString>("says");
        for (const Implementation &implementation : implementations()) {
            QTest::addRow("%s: missing", implementation.name)
                << implementation.make << "ttyGone0" << false << "the device does not exist";
            QTest::addRow("%s: a regular file", implementation.name)
                << implementation.make << "notes.txt" << true << "is not a serial device: it is a regular file";
            QTest::addRow("%s: no terminal", implementation.name)
                << implementation.make << "/dev/null" << false
                << "/dev/null is not a serial device: a character device, but not a terminal";
        }
    }

    // What is no serial device fails the opening with a reason that names
    // it, and the link stays closed and usable.
    void whatIsNoSerialDevice()
    {
        QFETCH(MakeLink, make);
        QFETCH(QString, name);
        QFETCH(bool, makeFile);
        QFETCH(QString, says);
        QTemporaryDir dir;
        const QString device = name.startsWith(u'/') ? name : dir.filePath(name);
        if (makeFile) {
            QFile file(device);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        const auto link = make();
        const QString reason = failureOf([&] { link->open(device, LineSettings(), QStringLiteral("Com 4")); });
        QVERIFY2(reason.startsWith(QStringLiteral("Com 4: ")) && reason.contains(says), qPrintable(reason));
        QVERIFY(!link->isOpen());
        QVERIFY(failureOf([&] { link->read(); }).contains(QStringLiteral("not open")));
        open(*link);
    }

    void noModemLinesOnAPty_data() { addImplementations(); }

    // A pseudo-terminal has no modem lines: asked for one, the link says no
    // and stays open.
    void noModemLinesOnAPty()
    {
        QFETCH(MakeLink, make);
        const auto link = make();
        QVERIFY(!link->setModemLine(SerialLink::ModemLine::Dtr, true));
        open(*link);
        QVERIFY(!link->setModemLine(SerialLink::ModemLine::Dtr, true));
        QVERIFY(!link->setModemLine(SerialLink::ModemLine::Rts, false));
        QVERIFY(link->isOpen());
        link->write("ok");
        QCOMPARE(pty->read(2, 3000), QByteArray("ok"));
    }

    // The kernel's lock on the device is the lock: a lock file left behind
    // by a run that was killed, another user's among them, keeps no one out,
    // while one of a program that still runs does.
    void lockFilesOfEndedRunsKeepNoOneOut()
    {
        const QString lockPath = qtLockFileOf(pty->slavePath());
        QFile lock(lockPath);
        if (!lock.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            QSKIP("cannot write a lock file in /var/lock here");
        QProcess ended;
        ended.start(QStringLiteral("sleep"), {QStringLiteral("0.05")});
        QVERIFY(ended.waitForStarted());
        const qint64 pid = ended.processId();
        QVERIFY(ended.waitForFinished());
        lock.write(QByteArray::number(pid).rightJustified(10, ' ') + '\n');
        lock.close();
        // Another user's, where this test may give it away.
        if (::geteuid() == 0)
            QCOMPARE(::chown(QFile::encodeName(lockPath).constData(), 65534, 65534), 0);
        const auto link = makePosixSerialLink(nullptr);
        const QString reason = failureOf([&] { link->open(pty->slavePath(), LineSettings(), QStringLiteral("Com 1")); });
        const std::optional<DeviceLockFile> found = findDeviceLockFile(pty->slavePath());
        QFile::remove(lockPath);
        QVERIFY(found && found->holder == DeviceLockFile::Holder::Ended);
        QVERIFY2(reason.isEmpty(), qPrintable(reason));
        QVERIFY(link->isOpen());
        link->close();

        QVERIFY(writeLockFileOfThisProcess(lockPath));
        const QString held = failureOf([&] { link->open(pty->slavePath(), LineSettings(), QStringLiteral("Com 1")); });
        QFile::remove(lockPath);
        QVERIFY2(held.contains(QStringLiteral("the device is locked by another program")), qPrintable(held));
        QVERIFY(!link->isOpen());
    }
};

QTEST_GUILESS_MAIN(TestSerialLink)
#include "test_serial_link.moc"
