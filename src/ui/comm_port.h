#pragma once

#include "platform/serial_port.h"

#include <QObject>
#include <QString>

// The serial port control of the main window (MSComm1): a device, a line
// settings string and a handshaking number that take effect when the port is
// opened, and PortOpen, over the program's serial port (SerialPort), which
// the download engine drives. Every failing operation throws Failure with a
// readable reason that names the port and its device.
class CommPort : public QObject
{
    Q_OBJECT

public:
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
    // stays for later openings; written while open it applies at once. A new
    // control starts with "57600,n,8,1".
    void setSettings(const QString &settings);
    // The settings in their canonical spelling ("19200,n,8,1").
    QString settings() const;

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

    // The port itself, with its received bytes, output and waits: the
    // download engine drives it through its own interface.
    SerialPort &line() { return m_line; }

private:
    SerialPort m_line;
};
