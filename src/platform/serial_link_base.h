#pragma once

#include "platform/failure.h"
#include "platform/serial_link.h"

// What both implementations of SerialLink share: the received bytes not yet
// handed out, why the device was lost, and the failures that name the device
// as the caller shows it.
class SerialLinkBase : public SerialLink
{
public:
    QString lostReason() const final { return m_lost; }
    QByteArray read() final;
    qint64 bytesWaiting() final;

protected:
    // Moves what the device has received into m_received, without waiting.
    virtual void gather() = 0;

    // Throws why the link cannot be used: the device was lost, or it is not
    // open.
    void requireOpen() const;
    // Records that the device vanished under the program; the caller closes
    // it. detail: the system's word for what failed, if worth showing.
    void markLost(const QString &detail = QString());

    static Failure deviceFailure(const QString &reason);
    Failure settingsRefused(const LineSettings &settings, const QString &detail) const;
    Failure notASerialDeviceFailure(const QString &device, const QString &what, const QString &detail) const;
    Failure missingDeviceFailure(const QString &detail) const;
    Failure unopenableFailure(const QString &detail) const;

    QString m_shownAs;
    QString m_lost;
    QByteArray m_received;
};
