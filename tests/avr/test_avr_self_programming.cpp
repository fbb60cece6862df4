// The emulated chip writes its own flash as the chip does: in the
// application's section the program runs on while a page is erased or
// written, and what would misbehave on the chip stops the emulation with the
// reason; in the boot section the chip halts. Small probe programs, run from
// the boot section, do each thing once.

#include "avr/avr_rig.h"

#include <QRegularExpression>
#include <QTest>

class TestAvrSelfProgramming : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(QFile::exists(AvrFirmware::probe("timing")), qPrintable(AvrFirmware::probe("timing")));
    }

    // An erase in the application's section takes its 4.5 ms while the
    // program polls the busy bit thousands of times; one in the boot
    // section halts the program, which then finds the bit clear at once.
    // Without the write times both are over before the first poll.
    // On the ATmega2560 both pages lie past 64 KiB: the page is found
    // through RAMPZ (the boot section's is 0xFF00 without it, in the
    // application's section).
    void eraseTimes_data()
    {
        QTest::addColumn<QString>("probe");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("fewestPolls");
        QTest::addColumn<int>("mostPolls");
        // 4.5 ms at 16 MHz is 72,000 cycles; a poll takes a handful.
        QTest::newRow("with the write times") << "timing" << QStringList() << 3000 << 30000;
        QTest::newRow("without") << "timing" << QStringList{"--no-write-time"} << 0 << 10;
        QTest::newRow("ATmega2560 with the write times")
            << "timing-atmega2560" << QStringList{"--mcu", "atmega2560"} << 3000 << 30000;
    }
    void eraseTimes()
    {
        QFETCH(QString, probe);
        QFETCH(QStringList, options);
        QFETCH(int, fewestPolls);
        QFETCH(int, mostPolls);
        AvrTarget target;
        QVERIFY(target.start({AvrFirmware::probe(qPrintable(probe))}, options));
        QVERIFY2(target.waitForConsole("\r\n", 5000), qPrintable(target.describe()));
        QVERIFY2(target.finish(), qPrintable(target.describe()));
        const QRegularExpressionMatch match =
            QRegularExpression("polls ([0-9a-f]{4}) ([0-9a-f]{4})\r\n").match(QString::fromLatin1(target.console()));
        QVERIFY2(match.hasMatch(), target.console().constData());
        const int rww = match.captured(1).toInt(nullptr, 16);
        QVERIFY2(rww >= fewestPolls && rww <= mostPolls, qPrintable(match.captured(0)));
        QCOMPARE(match.captured(2).toInt(nullptr, 16), 0);
        QCOMPARE(target.countAtEnd("page erases"), 2);
    }

    // Reading or running the application's section before it is unlocked
    // stops the chip, naming what it did.
    // On the ATmega2560 with ELPM past 64 KiB, through RAMPZ.
    void lockedSectionStopsTheChip_data()
    {
        QTest::addColumn<QString>("probe");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<int>("flashSize");
        QTest::newRow("read") << "read" << QStringList()
                              << "the chip has read the flash at 0x0100 while the application's section was "
                                 "locked for writing"
                              << FlashSize;
        QTest::newRow("run") << "run" << QStringList()
                             << "the chip has run code at 0x0000 while the application's section was locked "
                                "for writing"
                             << FlashSize;
        QTest::newRow("ATmega2560 read") << "read-atmega2560" << QStringList{"--mcu", "atmega2560"}
                                         << "the chip has read the flash at 0x20000 while the application's "
                                            "section was locked for writing"
                                         << 0x40000;
    }
    void lockedSectionStopsTheChip()
    {
        QFETCH(QString, probe);
        QFETCH(QStringList, options);
        QFETCH(QString, reason);
        QFETCH(int, flashSize);
        AvrTarget target;
        QVERIFY(target.start({AvrFirmware::probe(qPrintable(probe))}, options));
        QVERIFY2(target.stoppedByItself(10000), qPrintable(target.describe()));
        QVERIFY2(target.errors().contains("tarnwick-avr: " + reason + "\n"), qPrintable(target.describe()));
        // The dumps are still written.
        QCOMPARE(target.flash().size(), flashSize);
    }

    // A second erase asked for while the first runs is ignored, as the chip
    // ignores it: its page keeps its bytes.
    void requestWhileBusyIsIgnored()
    {
        const std::optional<QByteArray> application = memoryOfHexFile(AvrFirmware::demo("4k"), FlashSize);
        QVERIFY(application);
        AvrTarget target;
        QVERIFY(target.start({AvrFirmware::demo("4k"), AvrFirmware::probe("twice")}));
        QVERIFY2(target.waitForConsole("done\r\n", 5000), qPrintable(target.describe()));
        QVERIFY2(target.finish(), qPrintable(target.describe()));
        QCOMPARE(target.countAtEnd("requests ignored"), 1);
        QCOMPARE(target.countAtEnd("page erases"), 1);
        const QByteArray flash = target.flash();
        QCOMPARE(flash.mid(0x100, 0x80), QByteArray(0x80, char(0xFF)));
        QCOMPARE(flash.mid(0x180, 0x80), application->mid(0x180, 0x80));
        QVERIFY(application->mid(0x180, 0x80) != QByteArray(0x80, char(0xFF)));
    }
};

QTEST_GUILESS_MAIN(TestAvrSelfProgramming)
#include "test_avr_self_programming.moc"
