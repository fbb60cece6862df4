#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

class SerialDeviceControl;

// How bits go over the line: the rate (any positive number of bits per
// second), the framing of a character and the handshaking.
struct LineSettings
{
    enum class Parity { None, Even, Odd, Mark, Space };
    enum class StopBits { One, OneAndHalf, Two };
    enum class Handshaking {
        None,
        XonXoff, // in both directions; output resumes only on XON
        RtsCts,
        Both,
    };

    int baudRate = 57600;
    Parity parity = Parity::None;
    int dataBits = 8; // 5 to 8
    StopBits stopBits = StopBits::One;
    Handshaking handshaking = Handshaking::None;

    bool operator==(const LineSettings &) const = default;
};

// One serial device, open or closed: the only owner of it while open. Bytes
// pass unchanged in both directions. Every failing operation throws Failure
// with a reason that names the device as the caller shows it.
//
// A device that vanishes while open (an adapter unplugged, the other end of a
// pseudo-terminal closed) closes the link at once, from whichever call or
// window event noticed it; the next operation throws Failure saying why, until
// the link is closed or opened again.
class SerialLink
{
public:
    enum class ModemLine { Dtr, Rts };

    virtual ~SerialLink() = default;

    // Opens the device (a path, links already followed) with the settings.
    // shownAs names it in every failure ("Com 3 (/dev/ttyUSB0)"). Fails when
    // the device does not exist, is no serial device, may not be opened, is
    // held by another program or refuses the settings; the link is then
    // closed and usable again.
    virtual void open(const QString &device, const LineSettings &settings, const QString &shownAs) = 0;
    // Applies settings to the open device at once; refused ones leave the
    // previous settings in force.
    virtual void apply(const LineSettings &settings) = 0;
    // Gives bytes still queued a short chance to leave, then lets the device
    // go. Never throws; closing a closed link does nothing.
    virtual void close() = 0;
    // True exactly while open (false after the device vanished).
    virtual bool isOpen() const = 0;
    // Why the device was lost while open; empty when it was not.
    virtual QString lostReason() const = 0;

    // Queues exactly these bytes and returns without waiting for them to
    // leave. They start to leave at once; bytes held back by the other
    // side's XOFF leave later, through window events or the next calls.
    virtual void write(const QByteArray &bytes) = 0;
    // Takes every received byte in order of arrival; never waits.
    virtual QByteArray read() = 0;
    // Received bytes not yet taken; never waits. Sees bytes that arrived
    // while no window events ran.
    virtual qint64 bytesWaiting() = 0;
    // Blocks until at least one byte waits or timeoutMs passes, without
    // letting window events run. True when bytes wait. While the window's
    // events run instead, arriving bytes wake its event loop.
    virtual bool waitForInput(int timeoutMs) = 0;

    // Asserts or releases a modem control line; false when the device has
    // none (a pseudo-terminal).
    virtual bool setModemLine(ModemLine line, bool asserted) = 0;
    // The open device's descriptor, for what the driver offers beyond line
    // settings (SerialDeviceControl); -1 where there is none.
    virtual int descriptor() const = 0;

    // The implementation for this system. control: the ioctl calls on the
    // device (modem lines) where the implementation uses them.
    static std::unique_ptr<SerialLink> create(std::shared_ptr<SerialDeviceControl> control);
};

// The implementation that owns its file descriptor (termios); POSIX only.
std::unique_ptr<SerialLink> makePosixSerialLink(std::shared_ptr<SerialDeviceControl> control);
// The implementation over QSerialPort, for systems without POSIX terminals.
std::unique_ptr<SerialLink> makeQtSerialLink();
