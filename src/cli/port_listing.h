#pragma once

#include "platform/port_identity.h"

#include <QStringList>

class PortMap;

// One line per Com number: the device it opens now, for --list-ports, e.g.
// "Com 1  /dev/ttyUSB0" or "Com 2  (no device)". A link is followed to its
// target, so the user sees which device a pinned port really is. A USB
// adapter gets indented lines below: its description, manufacturer, USB ids
// and serial number (as --port usb:... and serial:... take them), and its
// stable links in /dev/serial/by-id.
QStringList describeComPorts(const PortMap &map, const QList<PortIdentity> &identities = {});
