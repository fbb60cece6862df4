#pragma once

#include "platform/reset_pulse.h"
#include "platform/serial_device.h"
#include "platform/serial_link.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

class SerialDeviceControl;

// A serial port as the program uses it: the device the user chose, opened
// with typed line settings over the one owner of the device (SerialLink), and
// what the program does to a device beyond those settings: low latency while
// open, a reset pulse after opening, a tap for traces, notes in words. Bytes
// pass unchanged in both directions. Every failing operation throws Failure
// with a readable reason that names the port and its device.
//
// A device that vanishes while the port is open (an adapter unplugged, the
// other end of a pseudo-terminal closed) closes the port at once; the next
// operation on it throws Failure with the reason, and isOpen() is false.
class SerialPort
{
public:
    SerialPort();
    ~SerialPort();
    SerialPort(const SerialPort &) = delete;
    SerialPort &operator=(const SerialPort &) = delete;

    // The device the next opening opens. Set while the port is open it
    // applies at the next opening. A device without a path is refused when
    // opening.
    void setDevice(const SerialDevice &device);

    // Rate, framing and handshaking. A rate below 1 is refused (Failure),
    // and then nothing changes. Set while the port is closed they apply at
    // the next opening, and they stay for later openings; set while open
    // they apply at once, and settings the device refuses leave the previous
    // ones in force. A new port starts at 57600 bits per second, no parity,
    // 8 data bits, 1 stop bit, no handshaking.
    void setSettings(const LineSettings &settings);
    LineSettings settings() const;

    // Opening fails when the device has no path, does not exist, cannot be
    // opened, is held by another program or refuses the settings; the port
    // is then closed and usable again. Opening an open port does nothing.
    void open();
    // Closing a closed port does nothing; closing never throws.
    void close();
    // True exactly while the port is open (false after the device vanished).
    bool isOpen() const;

    // Received bytes not yet taken. Sees bytes that arrived while no window
    // events ran.
    qint64 bytesWaiting();
    // Takes every waiting byte in order of arrival; never waits; empty when
    // none wait.
    QByteArray read();
    // Queues exactly these bytes and returns without waiting for them to
    // leave. They start to leave at once; bytes held back by the other
    // side's XOFF leave after its XON.
    void write(const QByteArray &bytes);
    // Blocks until at least one byte waits or the timeout passes, without
    // letting window events run. True when bytes wait.
    bool waitForInput(int timeoutMs);

    // The device opened (or last tried), for messages; empty before the first
    // opening.
    QString deviceName() const;

    // Sees every byte that leaves (sent true) or arrives, in order, as the
    // port hands it on: for a trace of the line. Empty: none.
    using Tap = std::function<void(bool sent, const QByteArray &bytes)>;
    void setTap(Tap tap);

    // What the port does to a real device beyond its line settings: on
    // opening it asks the driver for low latency and a USB adapter for its
    // shortest latency timer, and gives back what it changed on closing; the
    // reset pulse goes through it. The system's own unless a test sets one.
    void setDeviceControl(std::shared_ptr<SerialDeviceControl> control);

    // A pulse on a modem control line right after each opening, to reset a
    // target wired for it: the line rests released (inverted: asserted) for
    // ms, is asserted (inverted: released) for ms, and rests again.
    using ResetLine = ResetPulse::Line;
    void setResetPulse(ResetLine line, int ms);

    // Told in words what opening and closing did to the device (the device
    // a name led to, low latency, the latency timer, a reset pulse).
    using Notes = std::function<void(const QString &note)>;
    void setNotes(Notes notes);

    // The port as messages name it: the user's name, followed by the device
    // it led to when the two differ ("Com 3 (/dev/ttyS2)").
    QString shownName() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
