#pragma once

#include "platform/serial_port.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

// The serial port control of the main window (MSComm1): a device, a line
// settings string and a flow control setting that take effect when the port is
// opened, and four operations on the open port, over the program's serial
// port (SerialPort). Bytes pass unchanged in both directions. Every failing
// operation throws Failure with a readable reason that names the port and its
// device.
//
// A device that vanishes while the port is open (an adapter unplugged, the
// other end of a pseudo-terminal closed) closes the port at once; the next
// operation on it throws Failure with the reason, and portOpen() is false.
class CommPort : public QObject
{
    Q_OBJECT

public:
    // The settings a new control starts with.
    static constexpr const char *InitialSettings = "57600,n,8,1";

    explicit CommPort(QObject *parent = nullptr);
    ~CommPort() override;

    // The device the next opening opens. Written while the port is open it
    // applies at the next opening. A device without a path is refused when
    // opening.
    void setDevice(const SerialDevice &device);

    // Settings: "baud,parity,data bits,stop bits", for example "19200,n,8,1":
    // a positive rate, parity n, e, o, m or s, 5 to 8 data bits, 1, 1.5 or 2
    // stop bits. Refused (Failure) when malformed, and then nothing changes.
    // Written while the port is closed it applies at the next opening, and it
    // stays for later openings; written while open it applies at once.
    void setSettings(const QString &settings);
    // The settings in their canonical spelling ("19200,n,8,1").
    QString settings() const;
    // The rate of those settings, in bits per second.
    int baudRate() const;

    // Handshaking: 0 none, 1 XON/XOFF in both directions (output resumes only
    // on XON), 2 RTS/CTS, 3 both. Other values are refused (Failure).
    void setHandshaking(int handshaking);
    int handshaking() const;

    // The same settings as one value: rate, framing and handshaking. A rate
    // below 1 is refused (Failure), and then nothing changes; otherwise as
    // the settings string.
    void setLineSettings(const LineSettings &settings);
    LineSettings lineSettings() const;

    // PortOpen: opening fails when the device has no path, the
    // device does not exist, cannot be opened, is held by another program or
    // refuses the settings; the control is then closed and usable again.
    // Opening an open port and closing a closed one do nothing. Closing
    // never throws.
    void setPortOpen(bool open);
    // True exactly while the port is open (false after the device vanished).
    bool portOpen() const;

    // InBufferCount: received characters not yet taken. Sees characters that
    // arrived while no window events ran.
    int inBufferCount();
    // Input: takes every waiting character in order of arrival; never waits;
    // empty when none wait.
    QByteArray input();
    // Output: queues exactly these bytes and returns without waiting for them
    // to leave. They start to leave at once; bytes held back by the other
    // side's XOFF leave after its XON.
    void output(const QByteArray &bytes);

    // Blocks until at least one character waits or the timeout passes, without
    // letting window events run. True when characters wait.
    bool waitForInput(int timeoutMs);

    // The device opened (or last tried), for messages; empty before the first
    // opening.
    QString deviceName() const;

    // Sees every byte that leaves (sent true) or arrives, in order, as the
    // port hands it on: for a trace of the line. Empty: none.
    using Tap = SerialPort::Tap;
    void setTap(Tap tap);

    // What the port does to a real device beyond its line settings: on
    // opening it asks the driver for low latency and a USB adapter for its
    // shortest latency timer, and gives back what it changed on closing; the
    // reset pulse goes through it. The system's own unless a test sets one.
    void setDeviceControl(std::shared_ptr<SerialDeviceControl> control);

    // A pulse on a modem control line right after each opening, to reset a
    // target wired for it: the line rests released (inverted: asserted) for
    // ms, is asserted (inverted: released) for ms, and rests again.
    using ResetLine = SerialPort::ResetLine;
    void setResetPulse(ResetLine line, int ms);

    // Told in words what opening and closing did to the device (the device
    // a name led to, low latency, the latency timer, a reset pulse).
    using Notes = SerialPort::Notes;
    void setNotes(Notes notes);

    // The port itself: the download engine drives it through its own
    // interface.
    SerialPort &line() { return m_line; }

private:
    SerialPort m_line;
};
