/*
 * Maps a port number ("Com N") to a device path and explains how that device was chosen. With
 * Windows naming the number is simply COMn. Elsewhere, a link named comN in the configured folder
 * pins the device. Without such a link, the number indexes the system's serial ports in a fixed
 * order: USB adapters first, then by name, with digit runs compared as numbers. resolver() and
 * explainer() hand out copies of the map as plain functions, which comPortDevice uses to build a
 * SerialDevice.
 */
#include "platform/port_map.h"

#include "platform/failure.h"

#include <QDir>
#include <QFileInfo>
#include <QSerialPortInfo>
#include <algorithm>

namespace {

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Compares names so that runs of digits count as numbers: ttyUSB2 sorts
// before ttyUSB10, as a user counts adapters.
int naturalCompare(const QString &a, const QString &b)
{
    // One cursor per string, because digit runs of different lengths ("007" against "7") move them
    // by different amounts.
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            qsizetype endA = i;
            qsizetype endB = j;
            while (endA < a.size() && isDigit(a[endA]))
                ++endA;
            while (endB < b.size() && isDigit(b[endB]))
                ++endB;
            // Leading zeros do not make a number larger.
            qsizetype startA = i;
            qsizetype startB = j;
            // Stops one short of the run's end, so "000" keeps a single digit and compares as "0".
            while (startA + 1 < endA && a[startA] == QLatin1Char('0'))
                ++startA;
            while (startB + 1 < endB && b[startB] == QLatin1Char('0'))
                ++startB;
            const qsizetype lengthA = endA - startA;
            const qsizetype lengthB = endB - startB;
            // With leading zeros gone, the longer run is the larger number: "10" beats "2". Runs
            // of equal length compare as text, which then agrees with numeric order.
            if (lengthA != lengthB)
                return lengthA < lengthB ? -1 : 1;
            const int digits = QStringView(a).mid(startA, lengthA).compare(QStringView(b).mid(startB, lengthB));
            if (digits != 0)
                return digits;
            i = endA;
            j = endB;
        } else {
            // Outside digit runs, characters compare by UTF-16 code unit, case-sensitively.
            if (a[i] != b[j])
                return a[i] < b[j] ? -1 : 1;
            ++i;
            ++j;
        }
    }
    // When all shared characters are equal, the shorter name sorts first: "ttyS" before "ttyS1".
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}

bool isUsbAdapter(const QString &name)
{
    return name.startsWith(QLatin1String("ttyUSB")) || name.startsWith(QLatin1String("ttyACM"));
}

} // namespace

PortMap::PortMap(QString folder, PortLister lister, Naming naming)
    : m_folder(std::move(folder))
    , m_lister(std::move(lister))
    , m_naming(naming)
{
}

QString PortMap::deviceFor(int portNumber) const
{
    // A number below 1 has no device; an empty string is the answer for every number that maps to
    // nothing.
    if (portNumber < 1)
        return {};
    if (m_naming == Naming::Windows)
        return QStringLiteral("COM%1").arg(portNumber);

    if (!m_folder.isEmpty()) {
        const QString pinned = QDir(m_folder).filePath(QStringLiteral("com%1").arg(portNumber));
        const QFileInfo entry(pinned);
        // exists() follows the link, so a link to a missing device is not taken here; isSymLink
        // below catches it.
        if (entry.exists()) {
            // The device itself, so that its lock is the same however it is
            // reached (a link of /dev/serial/by-id, a pinned link, its name).
            const QString target = entry.canonicalFilePath();
            // Falls back to the pinned path when the device's real path cannot be resolved.
            return target.isEmpty() ? pinned : target;
        }
        // A dangling link still pins the number: its own path is returned instead of falling
        // through to the ordered list.
        if (entry.isSymLink())
            return pinned;
    }

    const QStringList ports = orderedPorts();
    // Com 1 is the first ordered port; a number past the end of the list gets an empty string.
    return portNumber <= ports.size() ? ports[portNumber - 1] : QString();
}

QString PortMap::explain(int portNumber) const
{
    const QString name = QStringLiteral("Com %1").arg(portNumber);
    if (m_naming == Naming::Windows)
        return QStringLiteral("%1 is the device COM%2").arg(name).arg(portNumber);

    const QString pinned = m_folder.isEmpty()
        ? QString()
        : QDir(m_folder).filePath(QStringLiteral("com%1").arg(portNumber));
    if (!pinned.isEmpty() && QFileInfo(pinned).isSymLink()) {
        const QString device = deviceFor(portNumber);
        // deviceFor returns the link's own path only when the link leads nowhere, which is how
        // that case is told apart here.
        return device == pinned ? QStringLiteral("%1 is the link %2, which names a device that does not exist")
                                      .arg(name, pinned)
                                : QStringLiteral("%1 is %2, through the link %3").arg(name, device, pinned);
    }
    QString how;
    const QStringList ports = orderedPorts();
    if (portNumber >= 1 && portNumber <= ports.size()) {
        how = QStringLiteral("%1 is %2, serial port %3 of %4 that the system lists (USB adapters first)")
                  .arg(name, ports[portNumber - 1])
                  .arg(portNumber)
                  .arg(ports.size());
    } else {
        how = QStringLiteral("%1 has no device: the system lists %2 and no link %3 pins one")
                  .arg(name)
                  .arg(ports.size() == 1 ? QStringLiteral("1 serial port")
                                         : QStringLiteral("%1 serial ports").arg(ports.size()))
                  .arg(pinned.isEmpty() ? QStringLiteral("com%1").arg(portNumber) : pinned);
    }
    if (!pinned.isEmpty()) {
        // The advice says "another" when the list already gives this number a device, and "a" when
        // it gives none.
        how += QStringLiteral("; to make %1 device %2, link it: ln -s DEVICE %3")
                   .arg(portNumber <= ports.size() ? QStringLiteral("another") : QStringLiteral("a"), name, pinned);
    }
    return how;
}

std::function<QString(int)> PortMap::resolver() const
{
    // The lambda holds its own copy of the map, lister included, so the returned function can
    // outlive this object.
    return [map = *this](int portNumber) { return map.deviceFor(portNumber); };
}

std::function<QString(int)> PortMap::explainer() const
{
    return [map = *this](int portNumber) { return map.explain(portNumber); };
}

QStringList PortMap::orderedPorts() const
{
    // Without a lister no ports are listed, so only pinned links give devices.
    return orderPorts(m_lister ? m_lister() : QStringList());
}

QStringList PortMap::orderPorts(QStringList ports)
{
    // Empty entries and repeated paths are dropped before sorting, so each device gets exactly one
    // number.
    ports.removeAll(QString());
    ports.removeDuplicates();
    const auto before = [](const QString &a, const QString &b) {
        const QString nameA = QFileInfo(a).fileName();
        const QString nameB = QFileInfo(b).fileName();
        // The grouping looks only at the file name, so ttyUSB and ttyACM devices come first
        // whatever folder they are in.
        const bool usbA = isUsbAdapter(nameA);
        const bool usbB = isUsbAdapter(nameB);
        if (usbA != usbB)
            return usbA;
        const int byName = naturalCompare(nameA, nameB);
        if (byName != 0)
            return byName < 0;
        // Full paths break ties between equal names in different folders and between names equal
        // as numbers, such as ttyUSB01 and ttyUSB1.
        return naturalCompare(a, b) < 0;
    };
    // A stable sort keeps the lister's order for paths that still compare equal as numbers.
    std::stable_sort(ports.begin(), ports.end(), before);
    return ports;
}

QStringList PortMap::systemPorts()
{
    QStringList ports;
    const QList<QSerialPortInfo> infos = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &info : infos)
        ports.append(info.systemLocation());
    return ports;
}

PortMap::Naming PortMap::nativeNaming()
{
#ifdef Q_OS_WIN
    return Naming::Windows;
#else
    return Naming::Unix;
#endif
}

SerialDevice comPortDevice(int portNumber, const std::function<QString(int)> &resolve,
                           const std::function<QString(int)> &explain)
{
    // Numbers below 1 are refused outright; a resolver or explainer that is not set leaves the
    // device or its explanation empty.
    if (portNumber < 1)
        throw Failure(QStringLiteral("Com %1: no such port (port numbers start at 1)").arg(portNumber));
    return {resolve ? resolve(portNumber) : QString(), QStringLiteral("Com %1").arg(portNumber),
            explain ? explain(portNumber) : QString()};
}
