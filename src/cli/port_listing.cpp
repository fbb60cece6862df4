/*
 * Builds the text of --list-ports. It makes one line for each Com number from 1 to ComPortCount,
 * giving the mapped device and, for a symlink, its target. For each USB adapter it adds indented
 * identity lines.
 */
#include "cli/port_listing.h"

#include "app/settings.h"
#include "platform/port_map.h"

#include <QFileInfo>

namespace {

// A non-USB identity gives no lines. Otherwise the non-empty facts are joined with ", " on one
// line indented seven spaces, followed by each by-id link on its own line.
QStringList identityLines(const PortIdentity &identity)
{
    if (!identity.isUsb())
        return {};
    QStringList facts;
    if (!identity.description.isEmpty())
        facts << identity.description;
    if (!identity.manufacturer.isEmpty())
        facts << identity.manufacturer;
    facts << QStringLiteral("usb:") + identity.usbId();
    if (!identity.serialNumber.isEmpty())
        facts << QStringLiteral("serial:") + identity.serialNumber;
    const QString indent(7, u' ');
    QStringList lines{indent + facts.join(QStringLiteral(", "))};
    for (const QString &link : identity.byIdLinks)
        lines << indent + link;
    return lines;
}

} // namespace

QStringList describeComPorts(const PortMap &map, const QList<PortIdentity> &identities)
{
    QStringList lines;
    for (int number = 1; number <= ComPortCount; ++number) {
        const QString device = map.deviceFor(number);
        QString line = comPortName(number) + QStringLiteral("  ");
        if (device.isEmpty()) {
            line += QStringLiteral("(no device)");
        } else {
            line += device;
            const QFileInfo info(device);
            // An empty symLinkTarget means the link resolves to nothing, which is shown as a
            // broken link.
            if (info.isSymLink()) {
                const QString target = info.symLinkTarget();
                line += QStringLiteral(" -> ") + (target.isEmpty() ? QStringLiteral("(broken link)") : target);
            }
        }
        lines << line;
        // An unmapped number gets only its "(no device)" line and no identity lines.
        if (!device.isEmpty())
            lines << identityLines(identityOf(device, identities));
    }
    return lines;
}
