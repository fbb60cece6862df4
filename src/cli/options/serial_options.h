#pragma once

#include "platform/port_identity.h"
#include "platform/serial_port.h"

#include <QString>
#include <optional>

// The options of tarnwick-cli for the serial line itself, beyond the
// window's settings: any rate, a reset pulse, an adapter chosen by what it
// is, and a report of what was done to the device.
struct SerialOptions
{
    // A rate outside the window's list (--baud 230400).
    std::optional<int> customBaudRate;
    SerialPort::ResetLine reset = SerialPort::ResetLine::None;
    int resetMs = 100;
    bool verbose = false;
    // --port usb:VID:PID or serial:NUMBER.
    std::optional<PortSelector> portSelector;
};

// --reset and --reset-ms (which needs --reset first); an error for the user,
// or empty.
QString readResetLine(const QString &value, SerialOptions &options);
QString readResetMs(const QString &value, SerialOptions &options);

// A --baud value that is not one of the window's rates: any positive whole
// number is taken (whether the device can run at it shows when it opens).
QString parseCustomBaudRate(const QString &option, const QString &value, SerialOptions &options);

// Hands the options to the port before a run: the reset pulse, and notes to
// report for --verbose.
void applySerialOptions(const SerialOptions &options, SerialPort &port, const SerialPort::Notes &notes);
