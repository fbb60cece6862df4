/*
 * Hands every property and operation of the port control to its SerialPort. Beyond passing calls
 * on, it parses the settings string against the current settings, prints settings back in
 * canonical spelling, range-checks handshaking numbers and clamps the waiting byte count to an
 * int. Refusals throw Failure naming the port before anything is changed.
 */
#include "platform/comm_port.h"

#include "platform/failure.h"
#include "platform/line_settings_text.h"

#include <limits>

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
    // The current settings are passed along with the string; on failure it throws before
    // setSettings, so the old settings stay.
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

int CommPort::baudRate() const
{
    return m_line.settings().baudRate;
}

void CommPort::setHandshaking(int handshaking)
{
    // Checked before anything is copied, so a refused value changes nothing; the copy below keeps
    // the rate and framing.
    if (handshaking < 0 || handshaking > 3)
        throw Failure(QStringLiteral("%1: unknown handshaking %2 (0 to 3)").arg(m_line.shownName()).arg(handshaking));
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

int CommPort::inBufferCount()
{
    // bytesWaiting is 64-bit; clamping keeps a huge count from turning negative as an int.
    return int(qMin<qint64>(m_line.bytesWaiting(), std::numeric_limits<int>::max()));
}

QByteArray CommPort::input()
{
    return m_line.read();
}

void CommPort::output(const QByteArray &bytes)
{
    m_line.write(bytes);
}

bool CommPort::waitForInput(int timeoutMs)
{
    return m_line.waitForInput(timeoutMs);
}

QString CommPort::deviceName() const
{
    return m_line.deviceName();
}

void CommPort::setTap(Tap tap)
{
    m_line.setTap(std::move(tap));
}

void CommPort::setDeviceControl(std::shared_ptr<SerialDeviceControl> control)
{
    m_line.setDeviceControl(std::move(control));
}

void CommPort::setResetPulse(ResetLine line, int ms)
{
    m_line.setResetPulse(line, ms);
}

void CommPort::setNotes(Notes notes)
{
    m_line.setNotes(std::move(notes));
}
