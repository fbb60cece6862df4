#include <QtGlobal>

#ifdef Q_OS_UNIX

#include "platform/device_path.h"
#include "platform/device_refusal.h"
#include "platform/failure.h"
#include "platform/serial_device_control.h"
#include "platform/serial_link_base.h"
#include "platform/terminal_rate.h"

#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
#include <QFile>
#include <QSocketNotifier>
#include <algorithm>
#include <optional>
#include <utility>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The terminal flags for the settings, on top of raw mode. Empty when they
// can be had, else why not.
QString frame(termios &tio, const LineSettings &s)
{
    ::cfmakeraw(&tio);
    tio.c_cflag |= CREAD | CLOCAL;
    tio.c_cflag &= ~tcflag_t(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
#ifdef CMSPAR
    tio.c_cflag &= ~tcflag_t(CMSPAR);
#endif
    static constexpr tcflag_t Sizes[] = {CS5, CS6, CS7, CS8};
    if (s.dataBits < 5 || s.dataBits > 8)
        return QStringLiteral("%1 data bits").arg(s.dataBits);
    tio.c_cflag |= Sizes[s.dataBits - 5];

    switch (s.parity) {
    case LineSettings::Parity::None:
        break;
    case LineSettings::Parity::Even:
        tio.c_cflag |= PARENB;
        break;
    case LineSettings::Parity::Odd:
        tio.c_cflag |= PARENB | PARODD;
        break;
    case LineSettings::Parity::Mark:
    case LineSettings::Parity::Space:
#ifdef CMSPAR
        tio.c_cflag |= PARENB | CMSPAR | (s.parity == LineSettings::Parity::Mark ? PARODD : 0);
        break;
#else
        return QStringLiteral("mark and space parity are not supported here");
#endif
    }

    // Terminals know one or two stop bits; a UART told two stop bits at five
    // data bits sends one and a half.
    if (s.stopBits == LineSettings::StopBits::OneAndHalf && s.dataBits != 5)
        return QStringLiteral("1.5 stop bits need 5 data bits");
    if (s.stopBits != LineSettings::StopBits::One)
        tio.c_cflag |= CSTOPB;

    // XON/XOFF without IXANY: with it any received byte would resume output
    // held by XOFF, and a bootloader's answer to a line could then restart
    // output that the target is not ready for. Output resumes only on XON.
    tio.c_iflag &= ~tcflag_t(IXON | IXOFF | IXANY);
    const bool xonXoff = s.handshaking == LineSettings::Handshaking::XonXoff
        || s.handshaking == LineSettings::Handshaking::Both;
    const bool rtsCts = s.handshaking == LineSettings::Handshaking::RtsCts
        || s.handshaking == LineSettings::Handshaking::Both;
    if (xonXoff)
        tio.c_iflag |= IXON | IXOFF;
    if (rtsCts)
        tio.c_cflag |= CRTSCTS;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    return {};
}

// A serial device as a terminal this link owns outright: its descriptor, its
// lock, its settings, and two notifiers that let the window's event loop wake
// on arriving bytes and move bytes held back by the other side's XOFF.
class PosixSerialLink final : public SerialLinkBase
{
public:
    explicit PosixSerialLink(std::shared_ptr<SerialDeviceControl> control)
        : m_control(control ? std::move(control) : std::shared_ptr<SerialDeviceControl>(SerialDeviceControl::system()))
    {
    }

    ~PosixSerialLink() override { release(); }

    void open(const QString &device, const LineSettings &settings, const QString &shownAs) override
    {
        if (m_fd >= 0)
            return;
        m_lost.clear();
        m_received.clear();
        m_outgoing.clear();
        m_shownAs = shownAs;
        const int fd = ::open(QFile::encodeName(device).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            throw openingFailure(device, errno);
        m_fd = fd;
        try {
            own(device, settings);
        } catch (const Failure &) {
            release();
            throw;
        }
        m_settings = settings;
        watch();
    }

    void apply(const LineSettings &settings) override
    {
        requireOpen();
        if (const QString refused = configure(settings); !refused.isEmpty()) {
            configure(m_settings);
            requireOpen();
            throw settingsRefused(settings, refused);
        }
        m_settings = settings;
    }

    void close() override
    {
        m_received.clear();
        if (m_fd < 0) {
            m_lost.clear();
            return;
        }
        // Give bytes still queued a short chance to leave; what the other
        // side's XOFF still holds after that is given up, so that neither this
        // call nor the kernel's closing waits for it.
        QElapsedTimer waited;
        waited.start();
        constexpr int CloseGraceMs = 500;
        while (m_fd >= 0 && !m_outgoing.isEmpty() && waited.elapsed() < CloseGraceMs) {
            pollfd out{m_fd, POLLOUT, 0};
            ::poll(&out, 1, int(CloseGraceMs - waited.elapsed()));
            flush();
        }
        if (m_fd >= 0 && !m_outgoing.isEmpty())
            ::tcflush(m_fd, TCOFLUSH);
        release();
        m_lost.clear();
    }

    bool isOpen() const override { return m_fd >= 0; }

    void write(const QByteArray &bytes) override
    {
        requireOpen();
        if (bytes.isEmpty())
            return;
        m_outgoing += bytes;
        flush();
        requireOpen();
    }

    // Blocks until the device has data (or hangs up) or the timeout passes,
    // and takes what woke it. The sleep and the read are the whole of a
    // line's answer when it comes at once: the count that gather() asks for
    // first is not needed when the poll has just said data waits.
    bool waitForInput(int timeoutMs) override
    {
        requireOpen();
        flush();
        requireOpen();
        if (!m_received.isEmpty())
            return true;
        pollfd device{m_fd, POLLIN, 0};
        if (::poll(&device, 1, std::max(timeoutMs, 0)) > 0) {
            const ssize_t n = (device.revents & POLLIN) ? readDevice(ReadChunk) : 0;
            // A full chunk may have left more behind: the next call counts.
            m_deviceJustRead = n > 0 && std::size_t(n) < ReadChunk;
            if (n == 0 && (device.revents & (POLLHUP | POLLERR | POLLNVAL)))
                lose();
        }
        requireOpen();
        return !m_received.isEmpty();
    }

    bool setModemLine(ModemLine line, bool asserted) override
    {
        if (m_fd < 0)
            return false;
        return m_control->setModemLine(m_fd,
                                       line == ModemLine::Dtr ? SerialDeviceControl::ModemLine::Dtr
                                                              : SerialDeviceControl::ModemLine::Rts,
                                       asserted);
    }

    int descriptor() const override { return m_fd; }

private:
    static constexpr std::size_t ReadChunk = 4096;

    std::shared_ptr<SerialDeviceControl> m_control;
    int m_fd = -1;
    LineSettings m_settings;
    // The terminal's settings before the opening, given back on closing.
    std::optional<termios> m_before;
    // Bytes the device has not taken yet (held back by XOFF, or a full
    // output buffer).
    QByteArray m_outgoing;
    // The device has just been read (by a sleep that woke on data, or by the
    // event loop's notifier): see gather().
    bool m_deviceJustRead = false;
    std::unique_ptr<QSocketNotifier> m_readable;
    std::unique_ptr<QSocketNotifier> m_writable;
    bool m_inNotifier = false;

    Failure openingFailure(const QString &device, int error) const
    {
        const QString detail = qt_error_string(error);
        switch (error) {
        case ENOENT:
        case ENODEV:
        case ENXIO:
            return missingDeviceFailure(detail);
        case EACCES:
        case EPERM:
            return deviceRefused(m_shownAs, device, detail);
        case EBUSY:
            return deviceBusy(m_shownAs, detail);
        default:
            if (const QString what = notASerialDevice(device); !what.isEmpty())
                return notASerialDeviceFailure(device, what, detail);
            return unopenableFailure(detail);
        }
    }

    // Makes the opened descriptor the program's own: a terminal, locked
    // against every other opening, set to the settings.
    void own(const QString &device, const LineSettings &settings)
    {
        termios before;
        if (::tcgetattr(m_fd, &before) != 0) {
            const int error = errno;
            if (const QString what = notASerialDevice(device); !what.isEmpty())
                throw notASerialDeviceFailure(device, what, qt_error_string(error));
            throw settingsRefused(settings, qt_error_string(error));
        }
        // The kernel's lock on the open device keeps out root and the
        // serial tools that use it too, and vanishes with the process that
        // held it: it cannot go stale.
        if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
            throw deviceLockedByAnother(m_shownAs);
        refuseIfLockFileHeld(m_shownAs, device);
        // Exclusive mode keeps out everyone but root, even programs that
        // honour no lock.
        ::ioctl(m_fd, TIOCEXCL);
        m_before = before;
        if (const QString refused = configure(settings); !refused.isEmpty())
            throw settingsRefused(settings, refused);
    }

    // Empty when the device took the settings, else why not.
    QString configure(const LineSettings &settings)
    {
        termios tio;
        if (::tcgetattr(m_fd, &tio) != 0)
            return qt_error_string(errno);
        if (const QString refused = frame(tio, settings); !refused.isEmpty())
            return refused;
        if (!applyTerminalSettings(m_fd, tio, settings.baudRate))
            return qt_error_string(errno);
        return {};
    }

    // The event loop's part: arriving bytes wake it and are taken at once
    // (so that a device that vanishes is noticed while only window events
    // run), and output held back leaves when the device takes it.
    void watch()
    {
        if (!QAbstractEventDispatcher::instance())
            return;
        m_readable = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
        QObject::connect(m_readable.get(), &QSocketNotifier::activated, [this] {
            const NotifierCall call(m_inNotifier);
            readFromEvents();
        });
        m_writable = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Write);
        m_writable->setEnabled(!m_outgoing.isEmpty());
        QObject::connect(m_writable.get(), &QSocketNotifier::activated, [this] {
            const NotifierCall call(m_inNotifier);
            flush();
        });
    }

    // Marks the time a notifier's own call runs: the notifier must not be
    // destroyed under it.
    struct NotifierCall
    {
        explicit NotifierCall(bool &flag) : m_flag(flag), m_before(std::exchange(flag, true)) {}
        ~NotifierCall() { m_flag = m_before; }
        bool &m_flag;
        bool m_before;
    };

    void drop(std::unique_ptr<QSocketNotifier> &notifier) const
    {
        if (!notifier)
            return;
        notifier->setEnabled(false);
        QObject::disconnect(notifier.get(), nullptr, nullptr, nullptr);
        if (m_inNotifier)
            notifier.release()->deleteLater();
        else
            notifier.reset();
    }

    void readFromEvents()
    {
        int waiting = 0;
        if (::ioctl(m_fd, FIONREAD, &waiting) != 0) {
            lose();
            return;
        }
        // Readable with nothing to count: the line hung up (a read finds its
        // end), or a wake-up with nothing behind it.
        const ssize_t n = readDevice(waiting > 0 ? std::size_t(waiting) : ReadChunk, false);
        if (n > 0)
            m_deviceJustRead = true;
    }

    // Gathers what has been received into m_received. Output held back is
    // pushed on first.
    void gather() override
    {
        flush();
        // The device has just been read, by the notifier or by a sleep that
        // woke on data: asking it again would only cost a call on every
        // answer. Anything newer is taken by the next call.
        if (m_fd < 0 || std::exchange(m_deviceJustRead, false))
            return;
        // The count comes first: a terminal in raw mode reads 0 bytes both
        // when nothing waits and when the line has hung up, while asking a
        // hung-up line for its count fails.
        int waiting = 0;
        if (::ioctl(m_fd, FIONREAD, &waiting) != 0) {
            loseWith(errno);
            return;
        }
        while (waiting > 0) {
            const ssize_t n = readDevice(std::size_t(waiting));
            if (n <= 0)
                return;
            waiting -= int(n);
        }
    }

    // One read of at most `most` bytes into m_received: the count read, 0
    // when nothing came, -1 when the device went away. A read that finds the
    // end of the line is a hang-up; with withReason the system's word for
    // other failures is kept (an I/O error is not always an unplugged
    // adapter).
    ssize_t readDevice(std::size_t most, bool withReason = true)
    {
        char buffer[ReadChunk];
        for (;;) {
            const ssize_t n = ::read(m_fd, buffer, std::min(sizeof buffer, most));
            if (n > 0) {
                m_received.append(buffer, qsizetype(n));
                return n;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return 0;
            if (n == 0 && withReason)
                return 0;
            // EIO: the other end of a pseudo-terminal closed, an adapter
            // unplugged.
            if (n < 0 && withReason)
                loseWith(errno);
            else
                lose();
            return -1;
        }
    }

    // Writes what the device takes at once; the rest waits for the write
    // notifier or the next call.
    void flush()
    {
        qsizetype sent = 0;
        while (m_fd >= 0 && sent < m_outgoing.size()) {
            const ssize_t n = ::write(m_fd, m_outgoing.constData() + sent, std::size_t(m_outgoing.size() - sent));
            if (n > 0) {
                sent += qsizetype(n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                break;
            if (n < 0)
                loseWith(errno);
            else
                lose();
            return;
        }
        m_outgoing.remove(0, sent);
        if (m_writable)
            m_writable->setEnabled(!m_outgoing.isEmpty());
    }

    // The device has vanished under the program: the link closes at once
    // (and stops watching it: a hung-up line is readable for ever), and
    // every operation says so until it is closed or opened again.
    void lose()
    {
        release();
        markLost();
    }

    void loseWith(int error)
    {
        release();
        markLost(qt_error_string(error));
    }

    void release()
    {
        drop(m_readable);
        drop(m_writable);
        m_outgoing.clear();
        m_deviceJustRead = false;
        if (m_fd < 0)
            return;
        if (m_before)
            ::tcsetattr(m_fd, TCSANOW, &*m_before);
        m_before.reset();
        ::ioctl(m_fd, TIOCNXCL);
        ::close(m_fd);
        m_fd = -1;
    }
};

} // namespace

std::unique_ptr<SerialLink> makePosixSerialLink(std::shared_ptr<SerialDeviceControl> control)
{
    return std::make_unique<PosixSerialLink>(std::move(control));
}

#endif
