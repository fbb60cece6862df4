/*
 * Checks how PortMap turns a Com number into a device path. A lister callback supplies the
 * system's ports, orderPorts sorts them with ACM and USB adapters first and compares numbers as
 * numbers, and a comN link in the map's folder overrides the list for that number only. Each map
 * uses a QTemporaryDir as its folder, so pinned entries are real symlinks, some pointing at a
 * PtyPair's pseudo-terminal. Other tests check explain's messages, that SerialPort opens what the
 * map resolves, that the lister is asked again at each look-up, and that Windows naming ignores
 * the folder.
 */
#include "platform/serial_port.h"
#include "platform/port_map.h"
#include "support/failure_capture.h"
#include "support/pty_pair.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Five ports listed out of order. Sorted, they become ttyACM0, ttyUSB0, ttyUSB1, ttyS0, ttyS1, so
// Com 1 is ttyACM0 and Com 3 is ttyUSB1.
const QStringList SystemList{QStringLiteral("/dev/ttyS1"), QStringLiteral("/dev/ttyUSB1"), QStringLiteral("/dev/ttyS0"),
                             QStringLiteral("/dev/ttyACM0"), QStringLiteral("/dev/ttyUSB0")};

// The lister returns its captured copy of the list on every call, so a map's answers depend only
// on the list given here.
PortMap::PortLister listing(const QStringList &ports)
{
    return [ports] { return ports; };
}

} // namespace

class TestPortMap : public QObject
{
    Q_OBJECT

private slots:
    void ordering_data()
    {
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QStringList>("ordered");
        QTest::newRow("nothing") << QStringList() << QStringList();
        QTest::newRow("USB adapter before a built-in port")
            << QStringList{"/dev/ttyS0", "/dev/ttyUSB0"} << QStringList{"/dev/ttyUSB0", "/dev/ttyS0"};
        QTest::newRow("ACM and USB form one group, by name")
            << QStringList{"/dev/ttyUSB0", "/dev/ttyS1", "/dev/ttyACM0"}
            << QStringList{"/dev/ttyACM0", "/dev/ttyUSB0", "/dev/ttyS1"};
        // Numeric order puts ttyUSB2 before ttyUSB10, where a plain string compare would put "10"
        // first.
        QTest::newRow("numbers in numeric order")
            << QStringList{"/dev/ttyUSB10", "/dev/ttyUSB2", "/dev/ttyUSB1"}
            << QStringList{"/dev/ttyUSB1", "/dev/ttyUSB2", "/dev/ttyUSB10"};
        QTest::newRow("others by name, numbers in numeric order")
            << QStringList{"/dev/ttyS10", "/dev/ttyS2", "/dev/ttyAMA0"}
            << QStringList{"/dev/ttyAMA0", "/dev/ttyS2", "/dev/ttyS10"};
        // The empty entry and the second ttyS0 are dropped before numbering, so ttyS0 is Com 2
        // only.
        QTest::newRow("duplicates and empty entries dropped")
            << QStringList{"/dev/ttyS0", "", "/dev/ttyS0", "/dev/ttyUSB3"} << QStringList{"/dev/ttyUSB3", "/dev/ttyS0"};
        QTest::newRow("mixed")
            << SystemList
            << QStringList{"/dev/ttyACM0", "/dev/ttyUSB0", "/dev/ttyUSB1", "/dev/ttyS0", "/dev/ttyS1"};
    }

    // The system's ports in the order Com numbers take them: USB adapters
    // first, then the others, each group by name as a user counts.
    void ordering()
    {
        QFETCH(QStringList, listed);
        QFETCH(QStringList, ordered);
        // The static sort and a map built from the same list must agree.
        QCOMPARE(PortMap::orderPorts(listed), ordered);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const PortMap map(folder.path(), listing(listed), PortMap::Naming::Unix);
        QCOMPARE(map.orderedPorts(), ordered);
        // Com numbers start at 1, so number n is ordered[n - 1]. One past the end gives an empty
        // string, which also covers the empty list, where Com 1 has no device.
        for (int n = 1; n <= ordered.size(); ++n)
            QCOMPARE(map.deviceFor(n), ordered[n - 1]);
        QCOMPARE(map.deviceFor(ordered.size() + 1), QString());
    }

    void numbersWithoutDevice_data()
    {
        QTest::addColumn<int>("number");
        QTest::newRow("0") << 0;
        QTest::newRow("-1") << -1;
        // SystemList holds five ports, so 6 is the first number past it.
        QTest::newRow("one past the list") << 6;
        QTest::newRow("8") << 8;
    }

    void numbersWithoutDevice()
    {
        QFETCH(int, number);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        // A com0 link exists, yet number 0 still gets no device.
        QVERIFY(QFile::link(QStringLiteral("/dev/null"), folder.filePath(QStringLiteral("com0"))));
        const PortMap map(folder.path(), listing(SystemList), PortMap::Naming::Unix);
        QCOMPARE(map.deviceFor(number), QString());
    }

    // A comN entry in the program's folder wins over the system's list, for
    // its own number only; it is followed to the device it names. Upper case
    // entries are not Com entries.
    void pinnedEntryFirst()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        PtyPair pty;
        QVERIFY2(pty.isOpen(), qPrintable(pty.errorString()));
        const QString byId = folder.filePath(QStringLiteral("usb-Adapter-if00"));
        QVERIFY(QFile::link(pty.slavePath(), byId));
        // com2 points at a link that points at the pty. The expected device is the pty's canonical
        // path, so the whole chain is followed, not only its first step.
        QVERIFY(QFile::link(byId, folder.filePath(QStringLiteral("com2")))); // a link to a link
        // COM3 in capitals is not a Com entry, so Com 3 falls back to the list's third port,
        // /dev/ttyUSB1.
        QVERIFY(QFile::link(QStringLiteral("/dev/null"), folder.filePath(QStringLiteral("COM3"))));

        const PortMap map(folder.path(), listing(SystemList), PortMap::Naming::Unix);
        // The pinned com2 does not shift the list: Com 1 stays the list's first port and Com 3 its
        // third.
        QCOMPARE(map.deviceFor(1), QStringLiteral("/dev/ttyACM0"));
        QCOMPARE(map.deviceFor(2), QFileInfo(pty.slavePath()).canonicalFilePath());
        QCOMPARE(map.deviceFor(3), QStringLiteral("/dev/ttyUSB1"));

        // With an empty list Com 1 has nothing, but the pinned Com 2 still resolves without any
        // list.
        const PortMap withoutList(folder.path(), listing({}), PortMap::Naming::Unix);
        QCOMPARE(withoutList.deviceFor(2), QFileInfo(pty.slavePath()).canonicalFilePath());
        QCOMPARE(withoutList.deviceFor(1), QString());
    }

    // A message about a Com number says which device it is, why, and how to
    // make another device that number.
    void explainsWhichDeviceAndHowToPinAnother()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        PtyPair pty;
        QVERIFY2(pty.isOpen(), qPrintable(pty.errorString()));
        QVERIFY(QFile::link(pty.slavePath(), folder.filePath(QStringLiteral("com2"))));
        // com4 links to a path that is never created. explain reports the dangling link instead of
        // falling back to the list's fourth port.
        QVERIFY(QFile::link(folder.filePath(QStringLiteral("gone")), folder.filePath(QStringLiteral("com4"))));
        const PortMap map(folder.path(), listing(SystemList), PortMap::Naming::Unix);
        const QString pinCom1 = "; to make another device Com 1, link it: ln -s DEVICE " + folder.filePath("com1");

        // For a number taken from the list, the message gives its place and the count (1 of 5) and
        // ends with the ln command that would pin Com 1.
        QCOMPARE(map.explain(1),
                 "Com 1 is /dev/ttyACM0, serial port 1 of 5 that the system lists (USB adapters first)"
                     + pinCom1);
        // For a pinned number, the message names the resolved device and the link, with no pinning
        // hint.
        QCOMPARE(map.explain(2), "Com 2 is " + QFileInfo(pty.slavePath()).canonicalFilePath() + ", through the link "
                                     + folder.filePath("com2"));
        QCOMPARE(map.explain(4), "Com 4 is the link " + folder.filePath("com4")
                                     + ", which names a device that does not exist");
        // 6 is past the five listed ports and no com6 link exists, so the message says both and
        // suggests creating that link.
        QCOMPARE(map.explain(6), "Com 6 has no device: the system lists 5 serial ports and no link "
                                     + folder.filePath("com6") + " pins one; to make a device Com 6, link it: "
                                     "ln -s DEVICE " + folder.filePath("com6"));
    }

    // The serial port opens what the map names: a pinned pseudo-terminal
    // carries bytes; a pinned link to nothing fails the opening with a
    // reason that names the link.
    void serialPortOpensThePinnedDevice()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        PtyPair pty;
        QVERIFY2(pty.isOpen(), qPrintable(pty.errorString()));
        QVERIFY(QFile::link(pty.slavePath(), folder.filePath(QStringLiteral("com1"))));
        const QString dangling = folder.filePath(QStringLiteral("com2"));
        QVERIFY(QFile::link(folder.filePath(QStringLiteral("unplugged")), dangling));

        const PortMap map(folder.path(), listing(SystemList), PortMap::Naming::Unix);
        // A dangling pinned link comes back as the link path itself, neither resolved nor replaced
        // by the list's second port.
        QCOMPARE(map.deviceFor(2), dangling);

        SerialPort port;
        port.setDevice({map.deviceFor(2), QStringLiteral("Com 2")});
        // The failure text must name both the link path and the "Com 2" label given with
        // setDevice.
        const QString reason = failureOf([&] { port.open(); });
        QVERIFY2(reason.contains(dangling) && reason.contains(QStringLiteral("Com 2")), qPrintable(reason));
        QVERIFY(!port.isOpen());

        // After its failed opening, the same port object opens the working pinned device, and the
        // bytes it writes arrive on the pty's other end.
        port.setDevice({map.deviceFor(1), QStringLiteral("Com 1")});
        port.open();
        QVERIFY(port.isOpen());
        port.write("pinned");
        QCOMPARE(pty.read(6, 3000), QByteArray("pinned"));
    }

    // The list is asked again at every look-up: an adapter plugged in while
    // the program runs takes its place.
    void listAskedAtEachLookUp()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QStringList present{QStringLiteral("/dev/ttyS0")};
        // The lister captures present by reference, so changing present after construction changes
        // what the map sees.
        const PortMap map(folder.path(), [&present] { return present; }, PortMap::Naming::Unix);
        QCOMPARE(map.deviceFor(1), QStringLiteral("/dev/ttyS0"));
        present.append(QStringLiteral("/dev/ttyUSB0"));
        // The new USB adapter sorts ahead of ttyS0, so Com 1 moves to ttyUSB0 and ttyS0 becomes
        // Com 2.
        QCOMPARE(map.deviceFor(1), QStringLiteral("/dev/ttyUSB0"));
        QCOMPARE(map.deviceFor(2), QStringLiteral("/dev/ttyS0"));
        // The same holds for the resolver handed to the window's runs.
        const auto resolve = map.resolver();
        // With ttyS0 removed, the resolver taken earlier still reads the current list, where
        // ttyUSB0 is Com 1.
        present.removeFirst();
        QCOMPARE(resolve(1), QStringLiteral("/dev/ttyUSB0"));
    }

    void windowsNaming_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("device");
        QTest::newRow("1") << 1 << "COM1";
        QTest::newRow("8") << 8 << "COM8";
        QTest::newRow("12") << 12 << "COM12";
        // Numbers below 1 give an empty name under Windows naming too.
        QTest::newRow("0") << 0 << "";
        QTest::newRow("-1") << -1 << "";
    }

    // On Windows Com N is COMN, whatever the folder holds.
    void windowsNaming()
    {
        QFETCH(int, number);
        QFETCH(QString, device);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        // A com1 link exists, yet under Windows naming Com 1 is "COM1", neither /dev/null nor the
        // list's first port.
        QVERIFY(QFile::link(QStringLiteral("/dev/null"), folder.filePath(QStringLiteral("com1"))));
        const PortMap map(folder.path(), listing(SystemList), PortMap::Naming::Windows);
        QCOMPARE(map.deviceFor(number), device);
    }
};

// QTEST_GUILESS_MAIN supplies main with a QCoreApplication. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestPortMap)
#include "test_port_map.moc"
