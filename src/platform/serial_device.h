#pragma once

#include <QString>

// A serial device as a front end chooses it for a run: where it is and what
// the user calls it. Messages about the device name it by that name, followed
// by the device it led to when the two differ: "Com 3 (/dev/ttyS2)",
// "usb:0403:6001 (/dev/ttyUSB0)", "/dev/ttyUSB0".
struct SerialDevice
{
    SerialDevice() = default;
    SerialDevice(QString path, QString name, QString explanation = {})
        : path(std::move(path)), name(std::move(name)), explanation(std::move(explanation))
    {
    }

    // The device to open; empty when the name stands for no device (a Com
    // number with nothing behind it), which opening then reports.
    QString path;
    // The user's name for it: "Com 3", a path, a usb:VID:PID selector.
    QString name;
    // Said after the hint of a failure that the device is to blame for: which
    // device the name is and how to make it another. Empty: nothing to add.
    QString explanation;
};
