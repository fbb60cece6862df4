#pragma once

#include <QString>

// Whether the board a --port value names is plugged in, as things stand: a
// path that exists (a by-id link goes when its adapter is unplugged), the one
// adapter a usb: or serial: selector matches, the device behind a Com
// number. A station looks again and again; nothing is opened.
struct PortPresence
{
    QString device;  // empty: not there
    QString problem; // why not, when there is more to say than that (several adapters match)
};

PortPresence portPresence(const QString &port);
