/*
 * Builds PortIdentity records from QSerialPortInfo and the symlinks in a by-id folder, finds the
 * record for one device, and lets a user name a port by USB id or serial number. Device paths are
 * compared after resolving links, so a link and the node it points to count as one device.
 * PortSelector::parse builds a selector and matches tests it against one record. selectPort
 * accepts exactly one match and reports none or several as an error.
 */
#include "platform/port_identity.h"

#include <QDir>
#include <QFileInfo>
#include <QSerialPortInfo>

namespace {

// Falls back to the path as given when it cannot be resolved (a device that is gone), so
// comparisons still work on the literal name.
QString canonical(const QString &path)
{
    const QString target = QFileInfo(path).canonicalFilePath();
    return target.isEmpty() ? path : target;
}

QString hex4(quint16 value)
{
    // Four lower-case hex digits with leading zeros: 1027 becomes "0403".
    return QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0'));
}

bool parseHexId(const QString &text, quint16 *value)
{
    // At most four hex digits, so the value always fits in 16 bits before the cast; "10000" fails
    // rather than wrapping.
    if (text.isEmpty() || text.size() > 4)
        return false;
    bool ok = false;
    const uint parsed = text.toUInt(&ok, 16);
    if (!ok)
        return false;
    *value = quint16(parsed);
    return true;
}

} // namespace

QString PortIdentity::usbId() const
{
    return isUsb() ? hex4(*vendorId) + u':' + hex4(*productId) : QString();
}

QList<PortIdentity> systemPortIdentities(const QString &byIdFolder)
{
    // The folder is listed once, and the same list is searched for every port; System lets broken
    // links be listed too.
    const QFileInfoList links = QDir(byIdFolder).entryInfoList(QDir::Files | QDir::System, QDir::Name);
    QList<PortIdentity> identities;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) {
        PortIdentity identity;
        identity.device = info.systemLocation();
        identity.description = info.description();
        identity.manufacturer = info.manufacturer();
        identity.serialNumber = info.serialNumber();
        // Ids are set only in pairs, so isUsb() is true exactly when this adapter reported both.
        if (info.hasVendorIdentifier() && info.hasProductIdentifier()) {
            identity.vendorId = info.vendorIdentifier();
            identity.productId = info.productIdentifier();
        }
        const QString device = canonical(identity.device);
        for (const QFileInfo &link : links) {
            // Only links that resolve to this device's resolved path are kept.
            if (link.isSymLink() && link.canonicalFilePath() == device)
                identity.byIdLinks << link.absoluteFilePath();
        }
        identities << identity;
    }
    return identities;
}

PortIdentity identityOf(const QString &device, const QList<PortIdentity> &identities)
{
    const QString target = canonical(device);
    for (const PortIdentity &identity : identities) {
        // The literal comparison lets a device that cannot be resolved still find its own entry.
        if (identity.device == device || canonical(identity.device) == target)
            return identity;
    }
    PortIdentity bare;
    bare.device = device;
    return bare;
}

bool PortSelector::looksLikeOne(const QString &text)
{
    return text.startsWith(QLatin1String("usb:")) || text.startsWith(QLatin1String("serial:"));
}

std::optional<PortSelector> PortSelector::parse(const QString &text, QString *error)
{
    PortSelector selector;
    selector.text = text;
    if (text.startsWith(QLatin1String("serial:"))) {
        selector.kind = Kind::SerialNumber;
        // Everything after the seven characters of "serial:" is the number, taken as it stands.
        selector.serialNumber = text.mid(7);
        if (selector.serialNumber.isEmpty()) {
            *error = QStringLiteral("%1: name the adapter's serial number after \"serial:\"").arg(text);
            return std::nullopt;
        }
        return selector;
    }
    // Split before the prefix is checked; mid(4) drops "usb:", so "usb:0403:6001" gives "0403" and
    // "6001". Text with neither prefix also ends up here and gets the usb error.
    const QStringList ids = text.mid(4).split(QLatin1Char(':'));
    if (!text.startsWith(QLatin1String("usb:")) || ids.size() != 2 || !parseHexId(ids[0], &selector.vendorId)
        || !parseHexId(ids[1], &selector.productId)) {
        *error = QStringLiteral("%1: say usb:VID:PID with two hexadecimal ids, such as usb:0403:6001").arg(text);
        return std::nullopt;
    }
    return selector;
}

bool PortSelector::matches(const PortIdentity &identity) const
{
    // A record with no serial number never matches a serial selector.
    if (kind == Kind::SerialNumber)
        return !identity.serialNumber.isEmpty() && identity.serialNumber == serialNumber;
    return identity.isUsb() && *identity.vendorId == vendorId && *identity.productId == productId;
}

QString selectPort(const PortSelector &selector, const QList<PortIdentity> &identities, QString *error)
{
    QList<PortIdentity> found;
    for (const PortIdentity &identity : identities) {
        if (selector.matches(identity))
            found << identity;
    }
    // Only a single match returns a device; otherwise the result is empty and error is set.
    if (found.size() == 1)
        return found.constFirst().device;
    if (found.isEmpty()) {
        *error = QStringLiteral("%1: no serial adapter matches").arg(selector.text);
        return {};
    }
    QStringList which;
    for (const PortIdentity &identity : found) {
        // Each match is shown with its serial number when it has one, such as "/dev/ttyUSB1
        // (serial:NUMBER)", so the user can name one of them.
        which << (identity.serialNumber.isEmpty()
                      ? identity.device
                      : QStringLiteral("%1 (serial:%2)").arg(identity.device, identity.serialNumber));
    }
    *error = QStringLiteral("%1: %2 serial adapters match (%3); name one by its serial number or device")
                 .arg(selector.text)
                 .arg(found.size())
                 .arg(which.join(QStringLiteral(", ")));
    return {};
}
