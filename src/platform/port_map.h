#pragma once

#include "platform/serial_device.h"

#include <QString>
#include <QStringList>
#include <functional>

// Which device "Com N" opens.
//
// On Linux: the entry named comN in the settings folder when there is one (a
// symbolic link to a serial device or a pseudo-terminal: how a user pins a port
// and how the simulated target attaches itself); otherwise the N-th serial port
// that the system reports, USB adapters (ttyUSB*, ttyACM*) first, then the
// others, each group ordered by name with numbers in numeric order (ttyUSB2
// before ttyUSB10). On Windows: COMN.
class PortMap
{
public:
    // The system's serial ports as device paths; tests fill it themselves,
    // since the system's list has no pseudo-terminals.
    using PortLister = std::function<QStringList()>;

    enum class Naming { Unix, Windows };

    explicit PortMap(QString folder, PortLister lister = systemPorts, Naming naming = nativeNaming());

    // The device for port number n (1 for "Com 1"); empty when there is none.
    // A pinned entry is followed to the device it names; a pinned entry whose
    // target is missing is returned as it is, so that opening it fails with
    // a reason that names it.
    QString deviceFor(int portNumber) const;

    // For a message about Com N: which device it is and why, and how to make
    // another device Com N, e.g. "Com 1 is /dev/ttyS0, serial port 1 of 2
    // that the system lists (USB adapters first); to make another device
    // Com 1, link it: ln -s DEVICE /home/ann/.config/tarnwick/com1".
    QString explain(int portNumber) const;

    // deviceFor and explain as functions, for comPortDevice.
    std::function<QString(int)> resolver() const;
    std::function<QString(int)> explainer() const;

    // The system's serial ports, in the order in which Com numbers take them.
    QStringList orderedPorts() const;

    static QStringList systemPorts();
    static Naming nativeNaming();

    // Orders device paths the way Com numbers take them (see above).
    static QStringList orderPorts(QStringList ports);

private:
    QString m_folder;
    PortLister m_lister;
    Naming m_naming;
};

// "Com N" as the device a run opens: the device that resolve finds for it
// now, and what explain says about it for a failure to open it (either may be
// empty). Numbers below 1 name no port at all: Failure.
SerialDevice comPortDevice(int portNumber, const std::function<QString(int)> &resolve,
                           const std::function<QString(int)> &explain = {});
