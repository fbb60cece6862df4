/*
 * Passes each target-line operation straight to the borrowed serial port, keeping no state or
 * buffering of its own.
 */
#include "download/serial_target_line.h"

#include "platform/serial_port.h"

LineSettings SerialTargetLine::settings() const
{
    return m_port.settings();
}

void SerialTargetLine::open(const SerialDevice &device, const LineSettings &settings)
{
    // The device first, so that refused settings name it.
    m_port.setDevice(device);
    m_port.setSettings(settings);
    // Opened last, once both the device and the settings are in place.
    m_port.open();
}

void SerialTargetLine::close()
{
    m_port.close();
}

void SerialTargetLine::write(const QByteArray &bytes)
{
    m_port.write(bytes);
}

QByteArray SerialTargetLine::read()
{
    return m_port.read();
}

qint64 SerialTargetLine::bytesWaiting()
{
    return m_port.bytesWaiting();
}

bool SerialTargetLine::waitForInput(int timeoutMs)
{
    return m_port.waitForInput(timeoutMs);
}
