// What the port does to a real serial device beyond its line settings (low
// latency, the latency timer, a reset pulse), how it keeps one device to one
// program whatever name it is opened by, and what it tells a user who cannot
// have the device. A pseudo-terminal has no low-latency flag and no modem
// lines, so those are reached through a recording stand-in for the device's
// control; everything else runs on real pseudo-terminals and files.

#include "platform/serial_port.h"
#include "platform/device_access.h"
#include "platform/failure.h"
#include "platform/port_identity.h"
#include "platform/serial_device_control.h"
#include "support/failure_capture.h"
#include "support/file_helpers.h"
#include "support/pty_pair.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

Q_DECLARE_METATYPE(std::optional<bool>)
Q_DECLARE_METATYPE(std::optional<int>)
Q_DECLARE_METATYPE(SerialPort::ResetLine)
Q_DECLARE_METATYPE(DeviceLockFile::Holder)
Q_DECLARE_METATYPE(std::function<qint64(QFile &)>)

namespace {

// A device's control as a test sets it up, recording every change.
class RecordingControl : public SerialDeviceControl
{
public:
    std::optional<bool> lowLatencyFlag; // none: the driver has no flag
    bool flagWritable = true;
    std::optional<int> timerMs;         // none: no latency_timer file
    bool timerWritable = true;
    bool modemLines = true;
    QStringList calls;

    std::optional<bool> lowLatency(int) override { return lowLatencyFlag; }
    bool setLowLatency(int, bool on) override
    {
        if (!lowLatencyFlag || !flagWritable)
            return false;
        lowLatencyFlag = on;
        calls << QStringLiteral("low latency %1").arg(on ? "on" : "off");
        return true;
    }
    std::optional<int> latencyTimer(const QString &) override { return timerMs; }
    bool setLatencyTimer(const QString &, int ms) override
    {
        if (!timerMs || !timerWritable)
            return false;
        timerMs = ms;
        calls << QStringLiteral("timer %1").arg(ms);
        return true;
    }
    bool setModemLine(int, ModemLine line, bool asserted) override
    {
        if (!modemLines)
            return false;
        calls << QStringLiteral("%1 %2").arg(line == ModemLine::Dtr ? "DTR" : "RTS",
                                             asserted ? "asserted" : "released");
        return true;
    }
    void pause(int ms) override { calls << QStringLiteral("pause %1").arg(ms); }
};

SerialDevice deviceIs(const QString &device)
{
    return {device, QStringLiteral("Com 1")};
}

// Qt's lock file for a device under /dev, where this machine keeps them.
} // namespace

class TestSerialDevice : public QObject
{
    Q_OBJECT

private slots:
    void latencyOnOpeningAndGivenBack_data()
    {
        QTest::addColumn<std::optional<bool>>("flag");
        QTest::addColumn<bool>("flagWritable");
        QTest::addColumn<std::optional<int>>("timerMs");
        QTest::addColumn<bool>("timerWritable");
        QTest::addColumn<QStringList>("onOpen");
        QTest::addColumn<QStringList>("onClose");
        QTest::addColumn<QString>("note");
        const std::optional<bool> none;
        const std::optional<int> noTimer;
        QTest::newRow("FTDI: flag off, timer 16 ms")
            << std::optional<bool>(false) << true << std::optional<int>(16) << true
            << QStringList{"low latency on", "timer 1"} << QStringList{"low latency off", "timer 16"}
            << "latency timer 16 ms lowered to 1 ms";
        QTest::newRow("CH340: flag off, no timer") << std::optional<bool>(false) << true << noTimer << true
                                                   << QStringList{"low latency on"}
                                                   << QStringList{"low latency off"} << "low latency set";
        QTest::newRow("already low: nothing changed, nothing given back")
            << std::optional<bool>(true) << true << std::optional<int>(1) << true << QStringList{} << QStringList{}
            << "latency timer already 1 ms";
        QTest::newRow("CDC-ACM or a pty: neither") << none << true << noTimer << true << QStringList{}
                                                   << QStringList{} << "the driver has no low-latency setting";
        QTest::newRow("refused flag, timer file not writable")
            << std::optional<bool>(false) << false << std::optional<int>(16) << false << QStringList{}
            << QStringList{} << "latency timer 16 ms, not writable: left as it is";
    }

    // What opening changes, closing gives back; what cannot be changed is
    // only noted, and the port opens all the same.
    void latencyOnOpeningAndGivenBack()
    {
        QFETCH(std::optional<bool>, flag);
        QFETCH(bool, flagWritable);
        QFETCH(std::optional<int>, timerMs);
        QFETCH(bool, timerWritable);
        QFETCH(QStringList, onOpen);
        QFETCH(QStringList, onClose);
        QFETCH(QString, note);
        PtyPair pty;
        QVERIFY2(pty.isOpen(), qPrintable(pty.errorString()));
        auto control = std::make_shared<RecordingControl>();
        control->lowLatencyFlag = flag;
        control->flagWritable = flagWritable;
        control->timerMs = timerMs;
        control->timerWritable = timerWritable;
        SerialPort port;
        port.setDevice(deviceIs(pty.slavePath()));
        port.setDeviceControl(control);
        QStringList notes;
        port.setNotes([&notes](const QString &text) { notes << text; });

        port.open();
        QVERIFY(port.isOpen());
        QCOMPARE(control->calls, onOpen);
        QVERIFY2(notes.join(u'\n').contains(note), qPrintable(notes.join(u'\n')));
        control->calls.clear();
        port.close();
        QCOMPARE(control->calls, onClose);
        QCOMPARE(control->lowLatencyFlag, flag);
        QCOMPARE(control->timerMs, timerMs);
    }

    // A port destroyed while open gives back what it changed too.
    void latencyGivenBackWhenThePortGoes()
    {
        PtyPair pty;
        auto control = std::make_shared<RecordingControl>();
        control->lowLatencyFlag = false;
        control->timerMs = 16;
        {
            SerialPort port;
            port.setDevice(deviceIs(pty.slavePath()));
            port.setDeviceControl(control);
            port.open();
        }
        QCOMPARE(control->lowLatencyFlag, std::optional<bool>(false));
        QCOMPARE(control->timerMs, std::optional<int>(16));
    }

    void resetPulse_data()
    {
        QTest::addColumn<SerialPort::ResetLine>("line");
        QTest::addColumn<int>("ms");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("dtr") << SerialPort::ResetLine::Dtr << 100
                             << QStringList{"DTR released", "pause 100", "DTR asserted", "pause 100", "DTR released"};
        QTest::newRow("rts, 50 ms") << SerialPort::ResetLine::Rts << 50
                                    << QStringList{"RTS released", "pause 50", "RTS asserted", "pause 50",
                                                   "RTS released"};
        QTest::newRow("dtr-inverted") << SerialPort::ResetLine::DtrInverted << 100
                                      << QStringList{"DTR asserted", "pause 100", "DTR released", "pause 100",
                                                     "DTR asserted"};
        QTest::newRow("rts-inverted") << SerialPort::ResetLine::RtsInverted << 20
                                      << QStringList{"RTS asserted", "pause 20", "RTS released", "pause 20",
                                                     "RTS asserted"};
        QTest::newRow("none") << SerialPort::ResetLine::None << 100 << QStringList{};
    }

    // The pulse comes at each opening, before anything is sent.
    void resetPulse()
    {
        QFETCH(SerialPort::ResetLine, line);
        QFETCH(int, ms);
        QFETCH(QStringList, calls);
        PtyPair pty;
        auto control = std::make_shared<RecordingControl>();
        SerialPort port;
        port.setDevice(deviceIs(pty.slavePath()));
        port.setDeviceControl(control);
        port.setResetPulse(line, ms);
        port.open();
        QCOMPARE(control->calls, calls);
        QVERIFY(pty.readFor(50).isEmpty());
        port.close();
        control->calls.clear();
        port.open();
        QCOMPARE(control->calls, calls);
    }

    // Asked to reset through a line the device does not have (a pseudo-
    // terminal: the system's own control, which gets ENOTTY), the opening
    // fails with the line's name and leaves the port closed and usable.
    void resetWithoutModemLines()
    {
        PtyPair pty;
        SerialPort port;
        port.setDevice(deviceIs(pty.slavePath()));
        port.setResetPulse(SerialPort::ResetLine::Rts, 10);
        const QString reason = failureOf([&] { port.open(); });
        QVERIFY2(reason.contains(QStringLiteral("no RTS line")), qPrintable(reason));
        QVERIFY(!port.isOpen());
        port.setResetPulse(SerialPort::ResetLine::None, 10);
        port.open();
        QVERIFY(port.isOpen());
    }

    // The system's control on a pseudo-terminal: no flag, no modem lines,
    // no timer; nothing is an error.
    void systemControlOnAPty()
    {
        PtyPair pty;
        const int fd = ::open(QFile::encodeName(pty.slavePath()).constData(), O_RDWR | O_NOCTTY);
        QVERIFY(fd >= 0);
        const auto control = SerialDeviceControl::system();
        QVERIFY(!control->lowLatency(fd));
        QVERIFY(!control->setLowLatency(fd, true));
        QVERIFY(!control->setModemLine(fd, SerialDeviceControl::ModemLine::Dtr, true));
        QVERIFY(!control->latencyTimer(pty.slavePath()));
        ::close(fd);
    }

    // The latency timer is the file sysfs keeps for the device's name.
    void systemControlLatencyTimerFile()
    {
        QTemporaryDir sysfs;
        QVERIFY(QDir(sysfs.path()).mkpath(QStringLiteral("class/tty/ttyUSB7/device")));
        const QString path = sysfs.filePath(QStringLiteral("class/tty/ttyUSB7/device/latency_timer"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("16\n");
        file.close();
        const auto control = SerialDeviceControl::system(sysfs.path());
        QCOMPARE(control->latencyTimer(QStringLiteral("/dev/ttyUSB7")), std::optional<int>(16));
        QVERIFY(control->setLatencyTimer(QStringLiteral("/dev/ttyUSB7"), 1));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll().trimmed(), QByteArray("1"));
        QVERIFY(!control->latencyTimer(QStringLiteral("/dev/ttyUSB0")));
        QVERIFY(!control->setLatencyTimer(QStringLiteral("/dev/ttyUSB0"), 1));
        QVERIFY(!QFileInfo::exists(sysfs.filePath(QStringLiteral("class/tty/ttyUSB0/device/latency_timer"))));
    }

    // Two names of one device (links, as comN and /dev/serial/by-id are)
    // share one lock: the second opening fails, whichever name it uses,
    // and succeeds once the first port is closed.
    void everyNameOfADeviceSharesOneLock()
    {
        PtyPair pty;
        QTemporaryDir dir;
        const QString com1 = dir.filePath(QStringLiteral("com1"));
        const QString byId = dir.filePath(QStringLiteral("usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"));
        QVERIFY(QFile::link(pty.slavePath(), com1));
        QVERIFY(QFile::link(com1, byId));
        SerialPort first;
        first.setDevice(deviceIs(com1));
        QStringList notes;
        first.setNotes([&notes](const QString &text) { notes << text; });
        first.open();
        QCOMPARE(first.deviceName(), pty.slavePath());
        QVERIFY2(notes.join(u'\n').contains(com1 + QStringLiteral(" is the device ") + pty.slavePath()),
                 qPrintable(notes.join(u'\n')));
        for (const QString &name : {byId, pty.slavePath()}) {
            SerialPort second;
            second.setDevice(deviceIs(name));
            const QString reason = failureOf([&] { second.open(); });
            QVERIFY2(reason.contains(QStringLiteral("in use")) || reason.contains(QStringLiteral("locked")),
                     qPrintable(name + ": " + reason));
            QVERIFY(!second.isOpen());
        }
        first.close();
        SerialPort second;
        second.setDevice(deviceIs(byId));
        second.open();
        QVERIFY(second.isOpen());
    }

    // A program that holds a lock on the device itself (as current serial
    // tools do) keeps the port out, root or not.
    void aLockOnTheDeviceKeepsThePortOut()
    {
        PtyPair pty;
        const int fd = ::open(QFile::encodeName(pty.slavePath()).constData(), O_RDWR | O_NOCTTY);
        QVERIFY(fd >= 0);
        QCOMPARE(::flock(fd, LOCK_EX | LOCK_NB), 0);
        SerialPort port;
        port.setDevice(deviceIs(pty.slavePath()));
        const QString reason = failureOf([&] { port.open(); });
        QVERIFY2(reason.contains(QStringLiteral("holds a lock on the device")), qPrintable(reason));
        QVERIFY(!port.isOpen());
        ::close(fd);
        port.open();
        QVERIFY(port.isOpen());
        // And the open port holds that lock itself.
        const int other = ::open(QFile::encodeName(pty.slavePath()).constData(), O_RDWR | O_NOCTTY);
        QVERIFY(other >= 0);
        QCOMPARE(::flock(other, LOCK_EX | LOCK_NB), -1);
        ::close(other);
    }

    // A lock file of a program that still runs: the failure names the file,
    // its owner and the process, and says what to do; the hint carries it.
    void aForeignLockFileIsNamed()
    {
        PtyPair pty;
        const QString lockPath = qtLockFileOf(pty.slavePath());
        if (!writeLockFileOfThisProcess(lockPath))
            QSKIP("cannot write a lock file in /var/lock here");
        const QString owner = QFileInfo(lockPath).owner();
        SerialPort port;
        port.setDevice(deviceIs(pty.slavePath()));
        const Failure failure = caught([&] { port.open(); });
        QFile::remove(lockPath);
        QVERIFY2(failure.reason().contains(QStringLiteral("the device is locked by another program")),
                 qPrintable(failure.reason()));
        QVERIFY2(failure.hint().contains(lockPath), qPrintable(failure.hint()));
        QVERIFY2(failure.hint().contains(QStringLiteral("process %1").arg(QCoreApplication::applicationPid())),
                 qPrintable(failure.hint()));
        QVERIFY2(failure.hint().contains(owner), qPrintable(failure.hint()));
        QVERIFY2(failure.hint().contains(QStringLiteral("end that program")), qPrintable(failure.hint()));
        QVERIFY(!port.isOpen());
    }

    void lockFileDescriptions_data()
    {
        // Writes the process id into the lock file and returns it.
        using WritePid = std::function<qint64(QFile &)>;
        QTest::addColumn<WritePid>("writePid");
        QTest::addColumn<bool>("backdated"); // the lock written a day ago
        QTest::addColumn<uint>("viewer");    // the user told
        QTest::addColumn<DeviceLockFile::Holder>("holder");
        QTest::addColumn<QStringList>("says");
        QTest::addColumn<QStringList>("neverSays");

        const WritePid ended = [](QFile &file) -> qint64 {
            QProcess process;
            process.start(QStringLiteral("sleep"), {QStringLiteral("0.05")});
            if (!process.waitForStarted())
                return -1;
            const qint64 pid = process.processId();
            if (!process.waitForFinished()) // gone, and reaped
                return -1;
            file.write(QByteArray::number(pid).rightJustified(10, ' ') + '\n');
            return pid;
        };
        const WritePid thisProcess = [](QFile &file) -> qint64 {
            file.write(QByteArray::number(QCoreApplication::applicationPid()).rightJustified(10, ' ') + '\n');
            return QCoreApplication::applicationPid();
        };
        const WritePid noNumber = [](QFile &file) -> qint64 {
            file.write("locked\n");
            return 0;
        };
        const uint me = currentUserId();
        const QString program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
        using H = DeviceLockFile::Holder;
        QTest::newRow("left by a process that ended, told to its owner")
            << ended << false << me << H::Ended << QStringList{"which no longer runs", "remove it: rm "}
            << QStringList{"sudo"};
        QTest::newRow("left by a process that ended, told to root")
            << ended << false << 0u << H::Ended << QStringList{"remove it: rm "} << QStringList{"sudo"};
        QTest::newRow("left by a process that ended, told to another user")
            << ended << false << me + 1 << H::Ended << QStringList{"sudo rm "} << QStringList{};
        QTest::newRow("held by a running process")
            << thisProcess << false << me << H::Running << QStringList{"end that program", "(" + program + ")"}
            << QStringList{"rm "};
        QTest::newRow("its number given to a process started later")
            << thisProcess << true << me << H::Reused
            << QStringList{"started after the lock was written", "runs " + program, "left it behind", "remove it: rm "}
            << QStringList{"end that program", "sudo"};
        QTest::newRow("no process id in it")
            << noNumber << false << me << H::Unknown << QStringList{"no readable process id", "remove it: rm "}
            << QStringList{"sudo"};
    }

    // Lock files are found in the folders Qt uses, by Qt's name for the
    // device, and described with their owner and what is known of the
    // process: a process id is given again after its process ended, and the
    // owner of a file (or root) needs no sudo to remove it.
    void lockFileDescriptions()
    {
        QFETCH(std::function<qint64(QFile &)>, writePid);
        QFETCH(bool, backdated);
        QFETCH(uint, viewer);
        QFETCH(DeviceLockFile::Holder, holder);
        QFETCH(QStringList, says);
        QFETCH(QStringList, neverSays);
        QTemporaryDir first;
        QTemporaryDir second;
        QFile file(second.filePath(QStringLiteral("LCK..ttyUSB3")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        const qint64 pid = writePid(file);
        QVERIFY(pid >= 0);
        file.close();
        if (backdated) {
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(QDateTime::currentDateTime().addDays(-1), QFileDevice::FileModificationTime));
            file.close();
        }
        const std::optional<DeviceLockFile> lock =
            findDeviceLockFile(QStringLiteral("/dev/ttyUSB3"), {first.path(), second.path()});
        QVERIFY(lock);
        QCOMPARE(lock->path, file.fileName());
        QCOMPARE(lock->pid, pid);
        QCOMPARE(lock->holder, holder);
        const QString text = describeLockFile(*lock, viewer);
        QVERIFY2(text.contains(file.fileName()) && text.contains(QFileInfo(file).owner()), qPrintable(text));
        if (pid > 0)
            QVERIFY2(text.contains(QStringLiteral("process %1").arg(pid)), qPrintable(text));
        for (const QString &part : says)
            QVERIFY2(text.contains(part), qPrintable(text + " lacks " + part));
        for (const QString &part : neverSays)
            QVERIFY2(!text.contains(part), qPrintable(text + " has " + part));
        QVERIFY(!findDeviceLockFile(QStringLiteral("/dev/ttyUSB4"), {first.path(), second.path()}));
    }

    // The hint for a device one may not open names its group and the command
    // that adds the user to it.
    void permissionHintNamesTheGroup()
    {
        QTemporaryDir dir;
        const QString device = dir.filePath(QStringLiteral("ttyUSB9"));
        QFile file(device);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        const group *dialout = ::getgrnam("dialout");
        const gid_t gid = dialout ? dialout->gr_gid : ::getegid();
        const QString groupName = QString::fromLocal8Bit(::getgrgid(gid)->gr_name);
        if (::chown(QFile::encodeName(device).constData(), uid_t(-1), gid) != 0)
            QSKIP("cannot give the file to a group here");
        QCOMPARE(::chmod(QFile::encodeName(device).constData(), 0660), 0);
        const QString hint = permissionHint(device);
        QVERIFY2(hint.contains(QStringLiteral("group %1").arg(groupName)), qPrintable(hint));
        QVERIFY2(hint.contains(QStringLiteral("sudo usermod -aG %1 $USER").arg(groupName)), qPrintable(hint));
        QVERIFY2(hint.contains(QStringLiteral("log out and in again")), qPrintable(hint));
        // A group without read and write access: joining it would not help.
        QCOMPARE(::chmod(QFile::encodeName(device).constData(), 0600), 0);
        QCOMPARE(permissionHint(device), QString());
    }

    void portSelectors_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("device"); // the one chosen; empty: none
        QTest::addColumn<QString>("error");  // part of the error
        QTest::newRow("USB ids, one adapter") << "usb:0403:6001" << "/dev/ttyUSB0" << "";
        QTest::newRow("USB ids in capitals") << "usb:1A86:7523" << "" << "2 serial adapters match";
        QTest::newRow("serial number") << "serial:B0002" << "/dev/ttyUSB2" << "";
        QTest::newRow("nothing matches") << "usb:2341:0043" << "" << "no serial adapter matches";
        QTest::newRow("serial number nobody has") << "serial:NOPE" << "" << "no serial adapter matches";
        QTest::newRow("ids not hexadecimal") << "usb:04g3:6001" << "" << "usb:VID:PID";
        QTest::newRow("one id only") << "usb:0403" << "" << "usb:VID:PID";
        QTest::newRow("empty serial number") << "serial:" << "" << "serial number";
    }

    // An adapter chosen by what it is: one match is taken, none or several
    // are errors that say so.
    void portSelectors()
    {
        QFETCH(QString, text);
        QFETCH(QString, device);
        QFETCH(QString, error);
        QList<PortIdentity> identities;
        const auto add = [&identities](const char *path, quint16 vid, quint16 pid, const char *serial) {
            PortIdentity identity;
            identity.device = QString::fromLatin1(path);
            identity.vendorId = vid;
            identity.productId = pid;
            identity.serialNumber = QString::fromLatin1(serial);
            identities << identity;
        };
        add("/dev/ttyUSB0", 0x0403, 0x6001, "A50285BI");
        add("/dev/ttyUSB1", 0x1a86, 0x7523, "");
        add("/dev/ttyUSB2", 0x1a86, 0x7523, "B0002");
        PortIdentity plain;
        plain.device = QStringLiteral("/dev/ttyS0");
        identities << plain;

        QVERIFY(PortSelector::looksLikeOne(text));
        QString problem;
        const std::optional<PortSelector> selector = PortSelector::parse(text, &problem);
        QString chosen;
        if (selector)
            chosen = selectPort(*selector, identities, &problem);
        QCOMPARE(chosen, device);
        if (!error.isEmpty())
            QVERIFY2(problem.contains(error) && problem.contains(text), qPrintable(problem));
        QVERIFY(!PortSelector::looksLikeOne(QStringLiteral("/dev/ttyUSB0")));
    }

    // Links to a device (udev's /dev/serial/by-id) find its identity.
    void identityFollowsLinks()
    {
        PtyPair pty;
        QTemporaryDir dir;
        const QString link = dir.filePath(QStringLiteral("com2"));
        QVERIFY(QFile::link(pty.slavePath(), link));
        PortIdentity adapter;
        adapter.device = pty.slavePath();
        adapter.description = QStringLiteral("USB Serial");
        adapter.vendorId = 0x1a86;
        adapter.productId = 0x7523;
        QCOMPARE(identityOf(link, {adapter}).description, QStringLiteral("USB Serial"));
        QCOMPARE(identityOf(link, {adapter}).usbId(), QStringLiteral("1a86:7523"));
        QCOMPARE(identityOf(QStringLiteral("/dev/ttyS0"), {adapter}).description, QString());
    }
};

QTEST_GUILESS_MAIN(TestSerialDevice)
#include "test_serial_device.moc"
