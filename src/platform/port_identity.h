#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// What the system knows about a serial device beyond its path: for a USB
// adapter the description, manufacturer, vendor and product id, serial number
// and udev's stable links in /dev/serial/by-id, which name the adapter
// wherever it is plugged in.
struct PortIdentity
{
    QString device; // /dev/ttyUSB0
    QString description;
    QString manufacturer;
    QString serialNumber;
    std::optional<quint16> vendorId;
    std::optional<quint16> productId;
    QStringList byIdLinks; // links in /dev/serial/by-id to the device

    bool isUsb() const { return vendorId.has_value() && productId.has_value(); }
    // "0403:6001"; empty for a device that is not a USB adapter.
    QString usbId() const;
};

// The serial devices of the system with what it knows of them; tests pass
// their own.
using PortIdentityLister = std::function<QList<PortIdentity>()>;

// The system's serial ports (QSerialPortInfo), each with the links to it in
// byIdFolder.
QList<PortIdentity> systemPortIdentities(const QString &byIdFolder = QStringLiteral("/dev/serial/by-id"));

// The identity of one device from a list (matched with links followed); a
// bare identity with only the device when the list does not know it.
PortIdentity identityOf(const QString &device, const QList<PortIdentity> &identities);

// A port named by what the adapter is rather than where it is plugged:
// "usb:VID:PID" (hexadecimal ids, as lsusb shows them) or "serial:NUMBER".
struct PortSelector
{
    enum class Kind { UsbId, SerialNumber };
    Kind kind = Kind::UsbId;
    quint16 vendorId = 0;
    quint16 productId = 0;
    QString serialNumber;
    QString text; // as given

    // Whether text is meant as a selector at all (starts with "usb:" or
    // "serial:").
    static bool looksLikeOne(const QString &text);
    // The selector, or an error saying what is wrong with the text.
    static std::optional<PortSelector> parse(const QString &text, QString *error);
    bool matches(const PortIdentity &identity) const;
};

// The one device the selector names among identities; an error that names
// the selector and what was found when none or several match.
QString selectPort(const PortSelector &selector, const QList<PortIdentity> &identities, QString *error);
