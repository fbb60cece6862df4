/*
 * Holds what both SerialLink implementations share. read() and bytesWaiting() check the link, let
 * the subclass's gather() move new bytes into m_received, then check again. The failure builders
 * word each Device failure with m_shownAs.
 */
#include "platform/serial_link_base.h"

#include "platform/line_settings_text.h"

#include <utility>

QByteArray SerialLinkBase::read()
{
    requireOpen();
    gather();
    // gather() may have found the device gone and called markLost, so the link is checked again.
    // Bytes gathered then stay in m_received and are not returned.
    requireOpen();
    return std::exchange(m_received, QByteArray());
}

qint64 SerialLinkBase::bytesWaiting()
{
    requireOpen();
    gather();
    requireOpen();
    return m_received.size();
}

void SerialLinkBase::requireOpen() const
{
    // A lost device is reported before the closed state, because a loss also closes the link and
    // its reason says more.
    if (!m_lost.isEmpty())
        throw deviceFailure(m_lost);
    if (!isOpen())
        throw deviceFailure(QStringLiteral("%1: port not open").arg(m_shownAs));
}

void SerialLinkBase::markLost(const QString &detail)
{
    // Each loss replaces the earlier reason rather than adding to it.
    m_lost = QStringLiteral("%1: the device went away (unplugged, or closed at its other end)").arg(m_shownAs);
    if (!detail.isEmpty())
        m_lost += QStringLiteral(" (%1)").arg(detail);
}

// What the link's own operations throw: the device is the cause, whatever the
// caller was doing with it at the time.
Failure SerialLinkBase::deviceFailure(const QString &reason)
{
    return Failure(Failure::Cause::Device, reason);
}

Failure SerialLinkBase::settingsRefused(const LineSettings &settings, const QString &detail) const
{
    return deviceFailure(
        QStringLiteral("%1: the device refused the settings %2 (%3)").arg(m_shownAs, lineSettingsText(settings), detail));
}

Failure SerialLinkBase::notASerialDeviceFailure(const QString &device, const QString &what, const QString &detail) const
{
    return deviceFailure(QStringLiteral("%1: %2 is not a serial device: %3 (%4)").arg(m_shownAs, device, what, detail));
}

Failure SerialLinkBase::missingDeviceFailure(const QString &detail) const
{
    return deviceFailure(QStringLiteral("%1: the device does not exist (%2)").arg(m_shownAs, detail));
}

Failure SerialLinkBase::unopenableFailure(const QString &detail) const
{
    return deviceFailure(QStringLiteral("%1: the device cannot be opened (%2)").arg(m_shownAs, detail));
}
