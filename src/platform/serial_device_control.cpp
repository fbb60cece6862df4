/*
 * Implements SerialDeviceControl::system. The low-latency flag and the modem lines use ioctl on an
 * open descriptor; the latency timer is a text file under the sysfs root. Off Linux the flag calls
 * answer none or false, and off Unix the modem lines answer false.
 */
#include "platform/serial_device_control.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>

#ifdef Q_OS_LINUX
#include <linux/serial.h>
#include <sys/ioctl.h>
#endif
#ifdef Q_OS_UNIX
#include <sys/ioctl.h>
#include <termios.h>
#endif

namespace {

class SystemControl : public SerialDeviceControl
{
public:
    explicit SystemControl(QString sysfsRoot) : m_sysfsRoot(std::move(sysfsRoot)) {}

    std::optional<bool> lowLatency(int fd) override
    {
#ifdef Q_OS_LINUX
        serial_struct serial{};
        // A driver that rejects the query gives none, not false, so callers can tell a missing
        // flag from a cleared one.
        if (::ioctl(fd, TIOCGSERIAL, &serial) != 0)
            return std::nullopt;
        return (serial.flags & ASYNC_LOW_LATENCY) != 0;
#else
        Q_UNUSED(fd);
        return std::nullopt;
#endif
    }

    bool setLowLatency(int fd, bool on) override
    {
#ifdef Q_OS_LINUX
        serial_struct serial{};
        // The flags are read first, so that writing them back leaves every other serial field
        // unchanged.
        if (::ioctl(fd, TIOCGSERIAL, &serial) != 0)
            return false;
        if (on)
            serial.flags |= ASYNC_LOW_LATENCY;
        else
            serial.flags &= ~ASYNC_LOW_LATENCY;
        return ::ioctl(fd, TIOCSSERIAL, &serial) == 0;
#else
        Q_UNUSED(fd);
        Q_UNUSED(on);
        return false;
#endif
    }

    std::optional<int> latencyTimer(const QString &device) override
    {
        QFile file(latencyFile(device));
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        bool ok = false;
        // trimmed() drops the line end. Text that is not a number, such as an empty file, gives
        // none rather than 0.
        const int ms = file.readAll().trimmed().toInt(&ok);
        return ok ? std::optional<int>(ms) : std::nullopt;
    }

    bool setLatencyTimer(const QString &device, int ms) override
    {
        QFile file(latencyFile(device));
        // ExistingOnly makes a device without the file answer false instead of a new file being
        // created.
        if (!file.open(QIODevice::WriteOnly | QIODevice::ExistingOnly))
            return false;
        const QByteArray text = QByteArray::number(ms) + '\n';
        // A short write or a failed flush counts as refused; for 1 ms the text written is "1\n".
        return file.write(text) == text.size() && file.flush();
    }

    bool setModemLine(int fd, ModemLine line, bool asserted) override
    {
#ifdef Q_OS_UNIX
        int bits = line == ModemLine::Dtr ? TIOCM_DTR : TIOCM_RTS;
        // TIOCMBIS sets and TIOCMBIC clears only the chosen bit, leaving the other modem lines as
        // they are.
        return ::ioctl(fd, asserted ? TIOCMBIS : TIOCMBIC, &bits) == 0;
#else
        Q_UNUSED(fd);
        Q_UNUSED(line);
        Q_UNUSED(asserted);
        return false;
#endif
    }

    // A negative length becomes 0, so the unsigned conversion cannot turn it into a very long
    // sleep.
    void pause(int ms) override { QThread::msleep(ulong(qMax(ms, 0))); }

private:
    // /sys/class/tty/ttyUSB0/device/latency_timer for /dev/ttyUSB0.
    QString latencyFile(const QString &device) const
    {
        return m_sysfsRoot + QStringLiteral("/class/tty/") + QFileInfo(device).fileName()
            + QStringLiteral("/device/latency_timer");
    }

    QString m_sysfsRoot;
};

} // namespace

std::unique_ptr<SerialDeviceControl> SerialDeviceControl::system(const QString &sysfsRoot)
{
    return std::make_unique<SystemControl>(sysfsRoot);
}
