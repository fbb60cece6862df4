#include "platform/comm_port.h"

#include "platform/device_access.h"
#include "platform/failure.h"
#include "platform/serial_device_control.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSerialPort>
#include <QStringList>
#include <algorithm>
#include <limits>
#include <optional>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace {

// What the port's own operations throw: the device is the cause, whatever the
// caller was doing with it at the time.
Failure deviceFailure(const QString &reason, const QString &hint = QString())
{
    return Failure(Failure::Cause::Device, reason, hint);
}

struct LineSettings
{
    qint32 baudRate = 57600;
    QSerialPort::Parity parity = QSerialPort::NoParity;
    QSerialPort::DataBits dataBits = QSerialPort::Data8;
    QSerialPort::StopBits stopBits = QSerialPort::OneStop;
    QString text;
};

std::optional<LineSettings> parseSettings(const QString &settings)
{
    const QStringList fields = settings.split(QLatin1Char(','));
    if (fields.size() != 4)
        return std::nullopt;
    LineSettings parsed;

    const QString rate = fields[0].trimmed();
    bool numeric = !rate.isEmpty();
    for (const QChar c : rate)
        numeric = numeric && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    if (!numeric)
        return std::nullopt;
    bool ok = false;
    const qlonglong baud = rate.toLongLong(&ok);
    if (!ok || baud <= 0 || baud > std::numeric_limits<qint32>::max())
        return std::nullopt;
    parsed.baudRate = qint32(baud);

    const QString parity = fields[1].trimmed().toLower();
    if (parity == QLatin1String("n"))
        parsed.parity = QSerialPort::NoParity;
    else if (parity == QLatin1String("e"))
        parsed.parity = QSerialPort::EvenParity;
    else if (parity == QLatin1String("o"))
        parsed.parity = QSerialPort::OddParity;
    else if (parity == QLatin1String("m"))
        parsed.parity = QSerialPort::MarkParity;
    else if (parity == QLatin1String("s"))
        parsed.parity = QSerialPort::SpaceParity;
    else
        return std::nullopt;

    const QString dataBits = fields[2].trimmed();
    if (dataBits == QLatin1String("5"))
        parsed.dataBits = QSerialPort::Data5;
    else if (dataBits == QLatin1String("6"))
        parsed.dataBits = QSerialPort::Data6;
    else if (dataBits == QLatin1String("7"))
        parsed.dataBits = QSerialPort::Data7;
    else if (dataBits == QLatin1String("8"))
        parsed.dataBits = QSerialPort::Data8;
    else
        return std::nullopt;

    const QString stopBits = fields[3].trimmed();
    if (stopBits == QLatin1String("1"))
        parsed.stopBits = QSerialPort::OneStop;
    else if (stopBits == QLatin1String("1.5"))
        parsed.stopBits = QSerialPort::OneAndHalfStop;
    else if (stopBits == QLatin1String("2"))
        parsed.stopBits = QSerialPort::TwoStop;
    else
        return std::nullopt;

    parsed.text = QStringLiteral("%1,%2,%3,%4").arg(QString::number(parsed.baudRate), parity, dataBits, stopBits);
    return parsed;
}

// Why the path is no serial device, when it is none: a file or folder pinned
// as a port, or a device that is not a terminal (/dev/null), fails in the
// terminal calls, which Qt reports like refused settings. Empty when it is a
// terminal, or when that cannot be told.
QString notASerialDevice(const QString &path)
{
#ifdef Q_OS_UNIX
    const QByteArray name = QFile::encodeName(path);
    struct stat info;
    if (::stat(name.constData(), &info) != 0)
        return {};
    if (S_ISREG(info.st_mode))
        return QStringLiteral("it is a regular file");
    if (S_ISDIR(info.st_mode))
        return QStringLiteral("it is a folder");
    if (!S_ISCHR(info.st_mode))
        return QStringLiteral("it is not a character device");
    // Asked only after Qt's opening has failed; without blocking, and
    // without making the device the program's controlling terminal.
    const int fd = ::open(name.constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};
    const bool terminal = ::isatty(fd) != 0;
    ::close(fd);
    return terminal ? QString() : QStringLiteral("a character device, but not a terminal");
#else
    Q_UNUSED(path);
    return {};
#endif
}

// The device a name stands for, links followed: every name of one device
// (a comN link, a link of /dev/serial/by-id, the device itself) then shares
// the one lock file that Qt derives from the name.
QString resolvedDevice(const QString &device)
{
    const QString target = QFileInfo(device).canonicalFilePath();
    return target.isEmpty() ? device : target;
}

// Whether this process may not open the device for reading and writing.
bool accessDenied(const QString &device)
{
#ifdef Q_OS_UNIX
    return ::access(QFile::encodeName(device).constData(), R_OK | W_OK) != 0 && errno == EACCES;
#else
    Q_UNUSED(device);
    return false;
#endif
}

QSerialPort::FlowControl flowControlFor(int handshaking)
{
    switch (handshaking) {
    case 1:
        return QSerialPort::SoftwareControl;
    case 2:
    case 3:
        return QSerialPort::HardwareControl;
    default:
        return QSerialPort::NoFlowControl;
    }
}

} // namespace

struct CommPort::Private
{
    SerialDevice chosen;
    QSerialPort *serial = nullptr; // a child of the control
    LineSettings settings = *parseSettings(QString::fromLatin1(InitialSettings));
    int handshaking = 0;
    QString device;
    // Why the open port was closed under the program's feet; reported by the
    // next operation.
    QString lostReason;
    bool opening = false;
    // Received bytes that the port has taken from the device but not handed
    // out yet.
    QByteArray received;
    // The last sleep read the device on waking; see gather().
    bool deviceJustRead = false;
    Tap tap;
    std::shared_ptr<SerialDeviceControl> control = SerialDeviceControl::system();
    CommPort::ResetLine resetLine = CommPort::ResetLine::None;
    int resetMs = 100;
    Notes notes;
    // What opening changed on the device, to give back on closing.
    bool lowLatencySet = false;
    std::optional<int> latencyTimerBefore;

    void note(const QString &text) const
    {
        if (notes)
            notes(QStringLiteral("%1: %2").arg(portName(), text));
    }

    QString portName() const
    {
        if (device.isEmpty() || device == chosen.name)
            return chosen.name;
        return QStringLiteral("%1 (%2)").arg(chosen.name, device);
    }

    QString serialErrorText() const
    {
        return serial->error() != QSerialPort::NoError ? serial->errorString() : QStringLiteral("unknown reason");
    }

    void forgetTimeout()
    {
        if (serial->error() == QSerialPort::TimeoutError)
            serial->clearError();
    }

    // A vanished device makes Qt report read and resource errors over and
    // over while the port stays open, tens of thousands a second. The first
    // one ends it: closing removes the device from the event loop.
    void onSerialError(QSerialPort::SerialPortError error)
    {
        if (opening || !serial->isOpen())
            return;
        if (error != QSerialPort::ReadError && error != QSerialPort::WriteError
            && error != QSerialPort::ResourceError)
            return;
        // A read error here is a read that found the end of the line (the
        // other end hung up); Qt attaches whatever errno held before, so only
        // the other errors carry a detail worth showing.
        const QString detail = error != QSerialPort::ReadError ? QStringLiteral(" (%1)").arg(serialErrorText()) : QString();
        deviceLost();
        lostReason += detail;
    }

    void requireOpen() const
    {
        if (!lostReason.isEmpty())
            throw deviceFailure(lostReason);
        if (!serial->isOpen())
            throw deviceFailure(QStringLiteral("%1: port not open").arg(portName()));
    }

    // Hands the settings to the serial port (which keeps them until it opens
    // when it is closed). Empty when they were taken, else why not.
    QString applySettings(const LineSettings &s)
    {
        QSerialPort::StopBits stopBits = s.stopBits;
#ifdef Q_OS_UNIX
        // Terminals know one or two stop bits; a UART told two stop bits at
        // five data bits sends one and a half. Qt would quietly send one.
        if (stopBits == QSerialPort::OneAndHalfStop) {
            if (s.dataBits != QSerialPort::Data5)
                return QStringLiteral("1.5 stop bits need 5 data bits");
            stopBits = QSerialPort::TwoStop;
        }
#endif
        if (serial->setBaudRate(s.baudRate) && serial->setDataBits(s.dataBits) && serial->setParity(s.parity)
            && serial->setStopBits(stopBits))
            return {};
        return serialErrorText();
    }

    Failure settingsRefused(const QString &settingsText, const QString &detail) const
    {
        return deviceFailure(QStringLiteral("%1: the device refused the settings %2 (%3)").arg(portName(), settingsText, detail));
    }

    // Qt's software flow control also lets any received byte resume output
    // held by XOFF (IXANY); a bootloader's answer to a line could then restart
    // output that the target is not ready for. Output resumes only on XON.
    // Handshaking 3 adds XON/XOFF to the RTS/CTS that Qt sets.
    bool adjustTerminalFlowControl()
    {
#ifdef Q_OS_UNIX
        termios tio;
        if (::tcgetattr(serial->handle(), &tio) != 0)
            return false;
        tio.c_iflag &= ~tcflag_t(IXANY);
        if (handshaking == 3)
            tio.c_iflag |= IXON | IXOFF;
        return ::tcsetattr(serial->handle(), TCSANOW, &tio) == 0;
#else
        return true;
#endif
    }

    // QSerialPort moves received bytes into its buffer only from the event
    // loop or inside its wait calls, and sends queued bytes the same way.
    // Waits of zero do both for what the device allows right now, so that
    // callers that run no event loop still see every byte and get theirs out.
    void pump()
    {
        for (int round = 0; round < 64 && serial->isOpen(); ++round) {
            if (!serial->waitForReadyRead(0))
                break;
        }
        flushQueued();
    }

    void flushQueued()
    {
        if (serial->isOpen() && serial->bytesToWrite() > 0)
            serial->waitForBytesWritten(0);
        forgetTimeout();
    }

    void deviceLost()
    {
        lowLatencySet = false;
        latencyTimerBefore.reset();
        lostReason = QStringLiteral("%1: the device went away (unplugged, or closed at its other end)").arg(portName());
        serial->close();
    }

#ifdef Q_OS_UNIX
    // The same, with the system's word for what failed (an I/O error on the
    // port is not always an unplugged adapter).
    void deviceLostWith(int error)
    {
        deviceLost();
        lostReason += QStringLiteral(" (%1)").arg(qt_error_string(error));
    }
#endif

    // Everything received so far, into `received`; the tap sees what is new.
    void take()
    {
        const qsizetype before = received.size();
        gather();
        tapNew(before);
    }

    // What is in hand without asking the device, into `received`; the tap
    // sees what is new.
    void takeBuffered()
    {
        const qsizetype before = received.size();
        gatherBuffered();
        tapNew(before);
    }

    void tapNew(qsizetype before)
    {
        if (tap && received.size() > before)
            tap(false, received.mid(before));
    }

    // What is in hand without asking the device: output queued behind the
    // other side's XOFF is pushed on, and what the event loop's read notifier
    // took joins `received`. True when the notifier had taken something.
    bool gatherBuffered()
    {
        if (serial->bytesToWrite() > 0)
            flushQueued();
        const QByteArray fromNotifier = serial->readAll();
        received += fromNotifier;
        return !fromNotifier.isEmpty();
    }

    // Gathers what has been received into `received`: first what the event
    // loop's read notifier took, which came earlier, then what the device
    // holds now.
    //
    // On POSIX systems the port reads and writes the device itself. Through
    // Qt alone each exchange of a line would cost zero-timeout polls around
    // every read and write and a write notifier switched on and off (two
    // wake-ups of the event loop), several times the calls of the exchange
    // itself. Qt's notifier reads only when its poll has just found data, in
    // the same pass, so the two readers never take bytes out of order.
    void gather()
    {
        const bool notifierRead = gatherBuffered();
#ifdef Q_OS_UNIX
        // The device has just been read, by the notifier or by a sleep that
        // woke on data: asking it again would only cost a call on every
        // answer. Anything newer is taken by the next call.
        if (std::exchange(deviceJustRead, false) || notifierRead)
            return;
        // The count comes first: a terminal in raw mode reads 0 bytes both
        // when nothing waits and when the line has hung up, while asking a
        // hung-up line for its count fails.
        int waiting = 0;
        if (::ioctl(serial->handle(), FIONREAD, &waiting) != 0) {
            deviceLostWith(errno);
            return;
        }
        while (waiting > 0) {
            const ssize_t n = readDevice(std::size_t(waiting));
            if (n <= 0)
                return;
            waiting -= int(n);
        }
#else
        Q_UNUSED(notifierRead);
        pump();
        received += serial->readAll();
#endif
    }

#ifdef Q_OS_UNIX
    static constexpr std::size_t ReadChunk = 4096;

    // One read of at most `most` bytes into `received`: the count read, 0
    // when nothing came, -1 when the device went away.
    ssize_t readDevice(std::size_t most)
    {
        char buffer[ReadChunk];
        for (;;) {
            const ssize_t n = ::read(serial->handle(), buffer, std::min(sizeof buffer, most));
            if (n > 0) {
                received.append(buffer, qsizetype(n));
                return n;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n == 0 || errno == EAGAIN || errno == EWOULDBLOCK)
                return 0;
            // EIO: the other end of a pseudo-terminal closed, an adapter
            // unplugged.
            deviceLostWith(errno);
            return -1;
        }
    }
#endif

    // Blocks until the device has data (or hangs up) or the timeout passes,
    // and takes what woke it. The sleep and the read are the whole of a
    // line's answer when it comes at once: the count that `gather` asks for
    // first is not needed when the poll has just said data waits.
    void sleepAndTake(int timeoutMs)
    {
        const qsizetype before = received.size();
#ifdef Q_OS_UNIX
        pollfd device{serial->handle(), POLLIN, 0};
        if (::poll(&device, 1, timeoutMs) > 0) {
            const ssize_t n = (device.revents & POLLIN) ? readDevice(ReadChunk) : 0;
            // A full chunk may have left more behind: the next call counts.
            deviceJustRead = n > 0 && std::size_t(n) < ReadChunk;
            if (n == 0 && (device.revents & (POLLHUP | POLLERR | POLLNVAL)))
                deviceLost();
        }
#else
        serial->waitForReadyRead(timeoutMs);
        if (serial->isOpen()) {
            forgetTimeout();
            gather();
        }
#endif
        tapNew(before);
    }

    // Writes what the device takes at once; the rest waits in Qt's queue and
    // leaves through the event loop or the next call, behind an XOFF if the
    // other side sent one.
    void send(const QByteArray &bytes)
    {
        if (tap)
            tap(true, bytes);
        qsizetype sent = 0;
#ifdef Q_OS_UNIX
        while (serial->bytesToWrite() == 0 && sent < bytes.size()) {
            const ssize_t n = ::write(serial->handle(), bytes.constData() + sent, std::size_t(bytes.size() - sent));
            if (n > 0) {
                sent += qsizetype(n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                break;
            if (n < 0)
                deviceLostWith(errno);
            else
                deviceLost();
            return;
        }
#endif
        if (sent == bytes.size())
            return;
        const QByteArray rest = bytes.mid(sent);
        const qint64 queued = serial->write(rest);
        if (queued != rest.size()) {
            requireOpen();
            throw deviceFailure(QStringLiteral("%1: sending failed (%2)").arg(portName(), serialErrorText()));
        }
        flushQueued();
    }

    void open()
    {
        if (serial->isOpen())
            return;
        lostReason.clear();
        received.clear();
        device = chosen.path;
        if (device.isEmpty())
            throw deviceFailure(QStringLiteral("%1: no serial device for this port").arg(chosen.name));

        const QString named = device;
        device = resolvedDevice(named);
        if (device != named)
            note(QStringLiteral("%1 is the device %2").arg(named, device));
        serial->setPortName(device);
        const QString refused = applySettings(settings); // kept by the closed port, applied by open()
        if (!refused.isEmpty())
            throw settingsRefused(settings.text, refused);
        serial->setFlowControl(flowControlFor(handshaking));
        serial->clearError();

        opening = true;
        const bool opened = serial->open(QIODevice::ReadWrite);
        opening = false;
        if (!opened) {
            const QSerialPort::SerialPortError error = serial->error();
            const QString detail = serialErrorText();
            if (serial->isOpen())
                serial->close();
            serial->clearError();
            switch (error) {
            case QSerialPort::DeviceNotFoundError:
                throw deviceFailure(QStringLiteral("%1: the device does not exist (%2)").arg(portName(), detail));
            case QSerialPort::PermissionError:
                throw permissionFailure(detail);
            case QSerialPort::UnsupportedOperationError:
                if (const QString what = notASerialDevice(device); !what.isEmpty())
                    throw deviceFailure(QStringLiteral("%1: %2 is not a serial device: %3 (%4)")
                                            .arg(portName(), device, what, detail));
                throw settingsRefused(settings.text, detail);
            default:
                throw deviceFailure(QStringLiteral("%1: the device cannot be opened (%2)").arg(portName(), detail));
            }
        }
        if (!adjustTerminalFlowControl()) {
            serial->close();
            serial->clearError();
            throw deviceFailure(QStringLiteral("%1: the device refused XON/XOFF flow control").arg(portName()));
        }
        serial->clearError();
        try {
            holdDeviceLock();
            lowerLatency();
            pulseReset();
        } catch (const Failure &) {
            restoreLatency();
            serial->close();
            serial->clearError();
            throw;
        }
    }

    // Qt's lock file keeps out programs that honour lock files, and the
    // terminal's exclusive mode everyone but root. A lock on the open device
    // itself keeps out root and the current serial tools that use it too,
    // and vanishes with the process that held it: it cannot go stale.
    void holdDeviceLock()
    {
#ifdef Q_OS_UNIX
        if (::flock(serial->handle(), LOCK_EX | LOCK_NB) == 0)
            return;
        if (errno == EWOULDBLOCK)
            throw deviceFailure(QStringLiteral("%1: the device is in use by another program (it holds a lock on the "
                                         "device)")
                              .arg(portName()));
#endif
    }

    Failure permissionFailure(const QString &detail) const
    {
        if (accessDenied(device)) {
            return deviceFailure(QStringLiteral("%1: you may not open the device (%2)").arg(portName(), detail),
                           permissionHint(device));
        }
        if (const std::optional<DeviceLockFile> lock = findDeviceLockFile(device)) {
            // A lock whose writer is known to be gone keeps the device all
            // the same: Qt removes only the stale locks it may remove.
            const bool leftBehind = lock->holder == DeviceLockFile::Holder::Ended
                || lock->holder == DeviceLockFile::Holder::Reused;
            const QString held = leftBehind ? QStringLiteral("the device is locked by a lock file left behind")
                                            : QStringLiteral("the device is locked by another program");
            return deviceFailure(QStringLiteral("%1: %2 (%3)").arg(portName(), held, detail), describeLockFile(*lock));
        }
        return deviceFailure(
            QStringLiteral("%1: the device is in use by another program or may not be opened (%2)").arg(portName(), detail));
    }

    // An adapter holds received bytes back for its latency timer (16 ms on
    // FTDI chips) before it sends them on over USB; with one answer awaited
    // per line that is most of a download's time. The driver's low-latency
    // flag and a timer of 1 ms hand each answer on at once.
    void lowerLatency()
    {
        const int fd = serial->handle();
        if (const std::optional<bool> low = control->lowLatency(fd)) {
            if (*low) {
                note(QStringLiteral("low latency was already on"));
            } else if (control->setLowLatency(fd, true)) {
                lowLatencySet = true;
                note(QStringLiteral("low latency set"));
            } else {
                note(QStringLiteral("the driver refused low latency"));
            }
        } else {
            note(QStringLiteral("the driver has no low-latency setting"));
        }
        if (const std::optional<int> timer = control->latencyTimer(device)) {
            if (*timer <= 1) {
                note(QStringLiteral("latency timer already %1 ms").arg(*timer));
            } else if (control->setLatencyTimer(device, 1)) {
                latencyTimerBefore = *timer;
                note(QStringLiteral("latency timer %1 ms lowered to 1 ms").arg(*timer));
            } else {
                note(QStringLiteral("latency timer %1 ms, not writable: left as it is").arg(*timer));
            }
        }
    }

    // Gives back what lowerLatency changed; failures are of no consequence.
    void restoreLatency()
    {
        if (lowLatencySet && serial->isOpen()) {
            control->setLowLatency(serial->handle(), false);
            note(QStringLiteral("low latency given back"));
        }
        lowLatencySet = false;
        if (latencyTimerBefore) {
            if (control->setLatencyTimer(device, *latencyTimerBefore))
                note(QStringLiteral("latency timer given back: %1 ms").arg(*latencyTimerBefore));
            latencyTimerBefore.reset();
        }
    }

    void pulseReset()
    {
        if (resetLine == CommPort::ResetLine::None)
            return;
        const bool dtr = resetLine == CommPort::ResetLine::Dtr || resetLine == CommPort::ResetLine::DtrInverted;
        const bool inverted =
            resetLine == CommPort::ResetLine::DtrInverted || resetLine == CommPort::ResetLine::RtsInverted;
        const SerialDeviceControl::ModemLine line = dtr ? SerialDeviceControl::ModemLine::Dtr
                                                        : SerialDeviceControl::ModemLine::Rts;
        const QString name = dtr ? QStringLiteral("DTR") : QStringLiteral("RTS");
        const int fd = serial->handle();
        // Resting level first, so that the pulse has an edge even when the
        // opening already asserted the line.
        const bool steps[] = {inverted, !inverted, inverted};
        for (std::size_t i = 0; i < std::size(steps); ++i) {
            if (!control->setModemLine(fd, line, steps[i]))
                throw deviceFailure(QStringLiteral("%1: the device has no %2 line to reset the target with").arg(portName(), name));
            if (i + 1 < std::size(steps))
                control->pause(resetMs);
        }
        note(QStringLiteral("reset: %1 %2 for %3 ms").arg(name, inverted ? QStringLiteral("released") : QStringLiteral("asserted")).arg(resetMs));
    }

    void close()
    {
        received.clear();
        if (!serial->isOpen()) {
            lostReason.clear();
            return;
        }
        // Give bytes still queued a short chance to leave; a closed port
        // would drop them.
        QElapsedTimer waited;
        waited.start();
        constexpr int CloseGraceMs = 500;
        while (serial->isOpen() && serial->bytesToWrite() > 0 && waited.elapsed() < CloseGraceMs)
            serial->waitForBytesWritten(int(CloseGraceMs - waited.elapsed()));
        restoreLatency();
        if (serial->isOpen())
            serial->close();
        serial->clearError();
        lostReason.clear();
    }
};

CommPort::CommPort(QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Private>())
{
    d->serial = new QSerialPort(this);
    connect(d->serial, &QSerialPort::errorOccurred, this,
            [this](QSerialPort::SerialPortError error) { d->onSerialError(error); });
}

CommPort::~CommPort()
{
    // The serial port outlives this body (it is a child); it must not call
    // back into the state destroyed with it.
    disconnect(d->serial, nullptr, this, nullptr);
    d->notes = nullptr;
    d->restoreLatency();
    if (d->serial->isOpen())
        d->serial->close();
}

void CommPort::setDevice(const SerialDevice &device)
{
    d->chosen = device;
}

void CommPort::setSettings(const QString &settings)
{
    const std::optional<LineSettings> parsed = parseSettings(settings);
    if (!parsed)
        throw Failure(QStringLiteral("%1: malformed line settings \"%2\" (expected baud,parity,data bits,stop bits "
                                     "such as 19200,n,8,1)")
                          .arg(d->portName(), settings));
    if (d->serial->isOpen()) {
        QString refused = d->applySettings(*parsed);
        if (refused.isEmpty() && !d->adjustTerminalFlowControl())
            refused = QStringLiteral("flow control lost");
        if (!refused.isEmpty()) {
            d->applySettings(d->settings);
            d->adjustTerminalFlowControl();
            d->serial->clearError();
            d->requireOpen(); // a device that vanished meanwhile says so
            throw d->settingsRefused(parsed->text, refused);
        }
    }
    d->settings = *parsed;
}

QString CommPort::settings() const
{
    return d->settings.text;
}

int CommPort::baudRate() const
{
    return d->settings.baudRate;
}

void CommPort::setHandshaking(int handshaking)
{
    if (handshaking < 0 || handshaking > 3)
        throw Failure(QStringLiteral("%1: unknown handshaking %2 (0 to 3)").arg(d->portName()).arg(handshaking));
    const int previous = d->handshaking;
    d->handshaking = handshaking;
    if (d->serial->isOpen()) {
        if (!d->serial->setFlowControl(flowControlFor(handshaking)) || !d->adjustTerminalFlowControl()) {
            const QString detail = d->serialErrorText();
            d->handshaking = previous;
            d->serial->setFlowControl(flowControlFor(previous));
            d->adjustTerminalFlowControl();
            d->serial->clearError();
            d->requireOpen();
            throw deviceFailure(QStringLiteral("%1: the device refused handshaking %2 (%3)")
                              .arg(d->portName())
                              .arg(handshaking)
                              .arg(detail));
        }
    }
}

int CommPort::handshaking() const
{
    return d->handshaking;
}

void CommPort::setPortOpen(bool open)
{
    if (!open) {
        d->close();
        return;
    }
    try {
        d->open();
    } catch (const Failure &failure) {
        // A user who gave a number may not know which device it is: say so
        // where the device is to blame.
        const QString &explained = d->chosen.explanation;
        if (explained.isEmpty() || failure.cause() != Failure::Cause::Device)
            throw;
        throw Failure(failure.cause(), failure.reason(),
                      failure.hint().isEmpty() ? explained : failure.hint() + u' ' + explained);
    }
}

bool CommPort::portOpen() const
{
    return d->serial->isOpen();
}

int CommPort::inBufferCount()
{
    d->requireOpen();
    d->take();
    d->requireOpen();
    return int(qMin<qint64>(d->received.size(), std::numeric_limits<int>::max()));
}

QByteArray CommPort::input()
{
    d->requireOpen();
    d->take();
    d->requireOpen();
    return std::exchange(d->received, QByteArray());
}

void CommPort::output(const QByteArray &bytes)
{
    d->requireOpen();
    if (bytes.isEmpty())
        return;
    d->send(bytes);
    d->requireOpen();
}

bool CommPort::waitForInput(int timeoutMs)
{
    d->requireOpen();
    // Bytes waiting in the device end the sleep at once, so only what is
    // already in hand is looked at first.
    d->takeBuffered();
    d->requireOpen();
    if (!d->received.isEmpty())
        return true;
    d->sleepAndTake(qMax(timeoutMs, 0));
    d->requireOpen();
    return !d->received.isEmpty();
}

QString CommPort::deviceName() const
{
    return d->device;
}

void CommPort::setTap(Tap tap)
{
    d->tap = std::move(tap);
}

void CommPort::setDeviceControl(std::shared_ptr<SerialDeviceControl> control)
{
    d->control = control ? std::move(control) : std::shared_ptr<SerialDeviceControl>(SerialDeviceControl::system());
}

void CommPort::setResetPulse(ResetLine line, int ms)
{
    d->resetLine = line;
    d->resetMs = qMax(ms, 0);
}

void CommPort::setNotes(Notes notes)
{
    d->notes = std::move(notes);
}
