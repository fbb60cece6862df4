#pragma once

#include <QString>
#include <memory>
#include <optional>

// What a real serial device offers beyond its line settings and that a
// pseudo-terminal lacks: the driver's low-latency flag, a USB adapter's
// latency timer, and the modem control lines. Each call reports what it could
// do; a device without the feature answers "none" or false, which is not an
// error. Tests put a recording stand-in in its place.
class SerialDeviceControl
{
public:
    enum class ModemLine { Dtr, Rts };

    virtual ~SerialDeviceControl() = default;

    // The driver's low-latency flag (ASYNC_LOW_LATENCY); none when the
    // driver does not have one.
    virtual std::optional<bool> lowLatency(int fd) = 0;
    virtual bool setLowLatency(int fd, bool on) = 0;

    // The adapter's latency timer in ms (latency_timer in sysfs, FTDI and a
    // few others); none when the device has no such file. device: the device
    // path with links resolved, such as /dev/ttyUSB0.
    virtual std::optional<int> latencyTimer(const QString &device) = 0;
    virtual bool setLatencyTimer(const QString &device, int ms) = 0;

    // Asserts (true) or releases a modem control line; false when the device
    // has none.
    virtual bool setModemLine(int fd, ModemLine line, bool asserted) = 0;

    // Waits ms milliseconds (the length of a reset pulse).
    virtual void pause(int ms) = 0;

    // The system's own: ioctl calls on the device and files under sysfsRoot.
    static std::unique_ptr<SerialDeviceControl> system(const QString &sysfsRoot = QStringLiteral("/sys"));
};
