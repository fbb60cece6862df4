#pragma once

#include "platform/serial_device.h"
#include "platform/serial_link.h"

#include <QByteArray>

// The line to the target as the run uses it, and no more: the run opens it,
// sends the protocol's bytes, takes what the target answered and sleeps until
// the next answer comes. It never sees how the bytes travel. Every failing
// operation throws Failure with a reason that names the device; a device that
// vanishes while open closes the line, and the next operation throws.
class TargetLine
{
public:
    virtual ~TargetLine() = default;

    // The settings the line runs at: those of its last opening, or those it
    // started with. A run that is given no rate keeps this one.
    virtual LineSettings settings() const = 0;
    // Opens the device (its path and the name the user knows it by) with
    // these settings. On a line that is open already, the settings apply at
    // once and the device stays.
    virtual void open(const SerialDevice &device, const LineSettings &settings) = 0;
    // Never throws; closing a closed line does nothing.
    virtual void close() = 0;

    // Queues the bytes and returns without waiting for them to leave.
    virtual void write(const QByteArray &bytes) = 0;
    // Takes every byte received so far; never waits.
    virtual QByteArray read() = 0;
    // Received bytes not yet taken; never waits.
    virtual qint64 bytesWaiting() = 0;
    // Sleeps until a byte waits or timeoutMs passes, without letting the
    // host's events run. True when bytes wait.
    virtual bool waitForInput(int timeoutMs) = 0;
};
