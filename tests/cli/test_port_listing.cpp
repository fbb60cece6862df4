// --list-ports: which device each Com number opens, and for a USB adapter what
// the system knows of it, in the words --port usb: and serial: take.

#include "cli/port_listing.h"
#include "platform/port_map.h"

#include <QTemporaryDir>
#include <QTest>

class TestPortListing : public QObject
{
    Q_OBJECT

private slots:
    // A temporary, empty folder and a fixed device list stand in for the system; the expected
    // lines show the numbers the map gives these three devices.
    void adaptersAreDescribed()
    {
        QTemporaryDir folder;
        const PortMap map(folder.path(), [] {
            return QStringList{QStringLiteral("/dev/ttyS0"), QStringLiteral("/dev/ttyUSB0"),
                               QStringLiteral("/dev/ttyACM0")};
        });
        // A USB adapter with every field set: its first line joins description, manufacturer,
        // usb:vendor:product in four hex digits and serial:, and each by-id link gets a line of
        // its own.
        PortIdentity ftdi;
        ftdi.device = QStringLiteral("/dev/ttyUSB0");
        ftdi.description = QStringLiteral("FT232R USB UART");
        ftdi.manufacturer = QStringLiteral("FTDI");
        ftdi.serialNumber = QStringLiteral("A50285BI");
        ftdi.vendorId = 0x0403;
        ftdi.productId = 0x6001;
        ftdi.byIdLinks = {QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0")};
        // With only vendor and product known, only the usb: word is listed.
        PortIdentity cdc;
        cdc.device = QStringLiteral("/dev/ttyACM0");
        cdc.vendorId = 0x2341;
        cdc.productId = 0x0043;
        // A description but no vendor id: the expected listing shows nothing under this device.
        PortIdentity builtIn;
        builtIn.device = QStringLiteral("/dev/ttyS0");
        builtIn.description = QStringLiteral("16550A UART");

        const QStringList lines = describeComPorts(map, {ftdi, cdc, builtIn});
        // The three devices take the first numbers; the rest up to Com 8 read "(no device)".
        const QStringList expected{
            "Com 1  /dev/ttyACM0",
            "       usb:2341:0043",
            "Com 2  /dev/ttyUSB0",
            "       FT232R USB UART, FTDI, usb:0403:6001, serial:A50285BI",
            "       /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0",
            "Com 3  /dev/ttyS0", // not a USB adapter: nothing to pick it by
            "Com 4  (no device)",
            "Com 5  (no device)",
            "Com 6  (no device)",
            "Com 7  (no device)",
            "Com 8  (no device)",
        };
        QCOMPARE(lines, expected);
    }
};

QTEST_GUILESS_MAIN(TestPortListing)
#include "test_port_listing.moc"
