/*
 * Adapts a SerialPort to the window's serial control. Each property reads or writes the port's
 * LineSettings as a whole, and malformed text or out-of-range numbers throw Failure before m_line
 * is changed.
 */
#include "ui/comm_port.h"

#include "platform/failure.h"
#include "platform/line_settings_text.h"

CommPort::CommPort(QObject *parent)
    : QObject(parent)
{
}

CommPort::~CommPort() = default;

void CommPort::setDevice(const SerialDevice &device)
{
    m_line.setDevice(device);
}

void CommPort::setSettings(const QString &settings)
{
    // The current settings are passed along with the text; a nullopt result is refused before
    // anything on m_line is touched.
    const std::optional<LineSettings> parsed = parseLineSettings(settings, m_line.settings());
    if (!parsed)
        throw Failure(QStringLiteral("%1: malformed line settings \"%2\" (expected baud,parity,data bits,stop bits "
                                     "such as 19200,n,8,1)")
                          .arg(m_line.shownName(), settings));
    m_line.setSettings(*parsed);
}

QString CommPort::settings() const
{
    return lineSettingsText(m_line.settings());
}

void CommPort::setHandshaking(int handshaking)
{
    // The range check runs before the cast, so only 0 to 3 ever reach the Handshaking enumeration.
    if (handshaking < 0 || handshaking > 3)
        throw Failure(QStringLiteral("%1: unknown handshaking %2 (0 to 3)").arg(m_line.shownName()).arg(handshaking));
    // Only handshaking changes: with "19200,n,8,1" set, value 2 keeps that rate and framing and
    // adds RTS/CTS.
    LineSettings changed = m_line.settings();
    changed.handshaking = LineSettings::Handshaking(handshaking);
    m_line.setSettings(changed);
}

int CommPort::handshaking() const
{
    return int(m_line.settings().handshaking);
}

void CommPort::setLineSettings(const LineSettings &settings)
{
    m_line.setSettings(settings);
}

LineSettings CommPort::lineSettings() const
{
    return m_line.settings();
}

void CommPort::setPortOpen(bool open)
{
    if (open)
        m_line.open();
    else
        m_line.close();
}

bool CommPort::portOpen() const
{
    return m_line.isOpen();
}
