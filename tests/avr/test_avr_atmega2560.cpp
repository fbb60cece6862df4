// Downloads by tarnwick-cli into our bootloader on an emulated ATmega2560: a
// flash of 256 KiB, where addresses past 64 KiB need the extended address
// records of Intel HEX and the chip reads and writes them through RAMPZ. The
// demo application built for it is about 100 KiB, its code and constant
// data past 64 KiB; it reports the CRC of its whole section, read with ELPM.

#include "avr/avr_rig.h"
#include "support/file_helpers.h"
#include "support/hex_file_builder.h"

#include <QMap>
#include <QTest>

namespace {

constexpr int MegaFlashSize = 0x40000;
constexpr int MegaBootStart = 0x3E000;  // an 8 KiB boot section
constexpr int MegaEepromSize = 0x1000;
// The bootloader built for the fast rate: 16-byte records of 100 KiB take
// some 6 s at 1000000 baud, against half a minute at 115200.
constexpr int MegaBaud = 1000000;

QString megaBootloader()
{
    return AvrFirmware::bootloader("atmega2560", MegaBaud);
}

QString megaDemoHex()
{
    return AvrFirmware::file(QStringLiteral("tarnwick-demo-atmega2560-100k.hex"));
}

QString megaDemoElf()
{
    return AvrFirmware::file(QStringLiteral("tarnwick-demo-atmega2560-100k.elf"));
}

QByteArray megaBootloaderFlash()
{
    return memoryOfHexFile(megaBootloader(), MegaFlashSize).value_or(QByteArray());
}

// The bytes a HEX file gives, by address: those that read the same whether
// the memory was blank (0xFF) or cleared before.
QMap<quint32, QByteArray> runsOfHexFile(const QString &path)
{
    const QByteArray blank = withHexFile(QByteArray(MegaFlashSize, char(0xFF)), path).value_or(QByteArray());
    const QByteArray cleared = withHexFile(QByteArray(MegaFlashSize, char(0x00)), path).value_or(QByteArray());
    QMap<quint32, QByteArray> runs;
    for (int i = 0; i < blank.size();) {
        if (blank.at(i) != cleared.at(i)) {
            ++i;
            continue;
        }
        const int start = i;
        while (i < blank.size() && blank.at(i) == cleared.at(i))
            ++i;
        runs.insert(quint32(start), blank.mid(start, i - start));
    }
    return runs;
}

// The bootloader's answers from the chip's console: "~" a record taken,
// "%" a page error, "#" the end with errors.
QByteArray answersAfterReady(const QByteArray &console)
{
    const qsizetype ready = console.lastIndexOf("?V1.3");
    return ready < 0 ? QByteArray() : console.mid(ready + 5);
}

} // namespace

Q_DECLARE_METATYPE(HexFileBuilder::Addressing)

class TestAvrAtmega2560 : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_linearHex;  // the demo's HEX file rewritten with extended linear address records
    QMap<QString, QByteArray> m_flashAfter;  // each download's flash dump, by row

private slots:
    void initTestCase()
    {
        QVERIFY2(QFile::exists(megaBootloader()), qPrintable(megaBootloader()));
        QVERIFY2(QFile::exists(megaDemoHex()), qPrintable(megaDemoHex()));
        QVERIFY2(QFile::exists(megaDemoElf()), qPrintable(megaDemoElf()));
        QVERIFY(m_dir.isValid());
        QCOMPARE(megaBootloaderFlash().size(), MegaFlashSize);

        // avr-objcopy writes extended segment address records below 1 MiB;
        // the same bytes with extended linear address records are written
        // here.
        const QByteArray objcopyText = readFile(megaDemoHex());
        QVERIFY(objcopyText.contains(":02000002"));
        QVERIFY(!objcopyText.contains(":02000004"));
        const QMap<quint32, QByteArray> runs = runsOfHexFile(megaDemoHex());
        QVERIFY(!runs.isEmpty());
        // About 100 KiB from the reset vector on, well past 64 KiB.
        QCOMPARE(runs.firstKey(), 0u);
        const quint32 end = runs.lastKey() + quint32(runs.last().size());
        QVERIFY2(end > 96 * 1024 && end < quint32(MegaBootStart), qPrintable(QString::number(end)));
        HexFileBuilder linear;
        linear.setAddressing(HexFileBuilder::Addressing::ExtendedLinear);
        for (auto it = runs.cbegin(); it != runs.cend(); ++it)
            linear.addData(it.key(), it.value());
        m_linearHex = m_dir.filePath(QStringLiteral("demo-linear.hex"));
        QString error;
        QVERIFY2(linear.writeFile(m_linearHex, &error), qPrintable(error));
        QVERIFY(memoryOfHexFile(m_linearHex, MegaFlashSize) == memoryOfHexFile(megaDemoHex(), MegaFlashSize));
    }

    // The application, as each kind of file, into a chip that holds only
    // the bootloader: it is written where avr-objcopy's HEX file says and
    // runs, and its CRC of its own section matches the one of that image.
    // The compiler's ELF file is sent as the records it converts into.
    void applicationPast64KiB_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("addressRecord");  // the kind of extended address record sent
        QTest::newRow("Intel HEX, extended segment addresses (avr-objcopy)")
            << megaDemoHex() << QByteArray(":02000002");
        QTest::newRow("Intel HEX, extended linear addresses") << QString() << QByteArray(":02000004");
        QTest::newRow("ELF") << megaDemoElf() << QByteArray(":02000004");
    }
    void applicationPast64KiB()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, addressRecord);
        if (file.isEmpty())
            file = m_linearHex;
        AvrTarget target;
        QVERIFY(target.start({megaBootloader()}, {"--mcu", "atmega2560", "--baud", QString::number(MegaBaud)}));
        const QString trace = m_dir.filePath(QStringLiteral("%1.trace").arg(QTest::currentDataTag()));
        const CliRun run = runCli({"--port", target.port(), "--baud", QString::number(MegaBaud), "--trace", trace,
                                   "--flash", file});
        QVERIFY2(run.normalExit && run.exitCode == 0, qPrintable(run.describe() + target.describe()));
        QCOMPARE(run.out, QStringLiteral("Flash File successfully downloaded.\n"));
        QVERIFY(readFile(trace).contains(" > " + addressRecord));

        const std::optional<QByteArray> flash = withHexFile(megaBootloaderFlash(), megaDemoHex());
        QVERIFY(flash);
        const DemoReport expected = expectedReport(*flash, QByteArray(MegaEepromSize, char(0xFF)), MegaBootStart);
        // The CRC of 248 KiB takes the chip about a second.
        target.waitForConsole(QStringLiteral("tarnwick-demo: flash crc32 %1").arg(expected.crc).toLatin1(), 10000);
        QVERIFY2(target.waitForConsole(DemoReportEnd, 5000), qPrintable(target.describe()));
        QVERIFY2(target.finish(), qPrintable(target.describe()));
        QCOMPARE(target.countAtEnd("received bytes lost"), 0);
        QCOMPARE(target.countAtEnd("requests ignored"), 0);
        QCOMPARE(target.flash().size(), MegaFlashSize);
        QVERIFY(target.flash() == *flash);
        QVERIFY(target.eeprom() == QByteArray(MegaEepromSize, char(0xFF)));
        const std::optional<DemoReport> report = lastDemoReport(target.console());
        QVERIFY2(report, qPrintable(target.describe()));
        QCOMPARE(report->crc, expected.crc);
        QCOMPARE(target.console().count("tarnwick-demo"), 1);
        m_flashAfter.insert(QString::fromLatin1(QTest::currentDataTag()), target.flash());
    }

    // Every kind of file left the same flash.
    void sameFlashFromEveryFile()
    {
        QCOMPARE(m_flashAfter.size(), 3);
        for (const QByteArray &flash : std::as_const(m_flashAfter))
            QVERIFY(flash == m_flashAfter.first());
    }

    // A record aimed at the bootloader's section, or beyond the 32-bit
    // address range back to the start of the flash, is refused with the page
    // error, whichever address record placed it; the rest is written, the
    // bootloader is intact and does not start what it took.
    void recordOutsideTheApplication_data()
    {
        QTest::addColumn<HexFileBuilder::Addressing>("addressing");
        QTest::addColumn<quint32>("address");
        QTest::newRow("boot section, extended linear") << HexFileBuilder::Addressing::ExtendedLinear
                                                       << quint32(MegaBootStart);
        QTest::newRow("boot section, extended segment") << HexFileBuilder::Addressing::ExtendedSegment
                                                        << quint32(MegaBootStart);
        QTest::newRow("last byte of the application and the boot section's first")
            << HexFileBuilder::Addressing::ExtendedLinear << quint32(MegaBootStart - 1);
        QTest::newRow("wrapping past 4 GiB") << HexFileBuilder::Addressing::ExtendedLinear << quint32(0xFFFFFFF8);
    }
    void recordOutsideTheApplication()
    {
        QFETCH(HexFileBuilder::Addressing, addressing);
        QFETCH(quint32, address);
        const QByteArray application(64, char(0x5A));
        const QByteArray outside = QByteArray::fromHex("00112233445566778899AABBCCDDEEFF");
        HexFileBuilder hex;
        hex.setAddressing(addressing).addData(0, application);
        if (address > 0xFFFFFFF0) {
            // Written as one record: the builder would split it at 64 KiB.
            hex.addRecord(0x04, 0, "\xFF\xFF").addRecord(0x00, quint16(address), outside);
        } else {
            hex.addData(address, outside);
        }
        hex.addData(0x10000, application);
        const QList<QByteArray> records = hex.records();
        qsizetype outsideLine = 0;
        while (outsideLine < records.size() && !records.at(outsideLine).contains(outside.toHex().toUpper()))
            ++outsideLine;
        QVERIFY(outsideLine < records.size());
        ++outsideLine;  // counted from 1
        const QString file = m_dir.filePath(QStringLiteral("outside.hex"));
        QString error;
        QVERIFY2(hex.writeFile(file, &error), qPrintable(error));

        AvrTarget target;
        QVERIFY(target.start({megaBootloader()}, {"--mcu", "atmega2560", "--baud", QString::number(MegaBaud)}));
        const CliRun run = runCli({"--port", target.port(), "--baud", QString::number(MegaBaud), "--on-error",
                                   "continue", "--no-check", "--flash", file});
        QVERIFY2(run.normalExit && run.exitCode == 1, qPrintable(run.describe() + target.describe()));
        QCOMPARE(run.out, QStringLiteral("Error encountered while downloading file.\n"));
        QVERIFY2(run.err.contains(QStringLiteral("Error writing to flash at line %1. Continue with download? yes "
                                                 "(--on-error continue)")
                                      .arg(outsideLine)),
                 qPrintable(run.err));
        // The bootloader would start an application a second after a
        // download without errors.
        QTest::qWait(1500);
        QVERIFY2(target.finish(), qPrintable(target.describe()));
        const QByteArray answers = answersAfterReady(target.console());
        QCOMPARE(answers.count('%'), 1);
        QVERIFY2(answers.endsWith('#'), answers.constData());
        QByteArray flash = megaBootloaderFlash();
        flash.replace(0, application.size(), application);
        flash.replace(0x10000, application.size(), application);
        QVERIFY(target.flash() == flash);
    }
};

QTEST_GUILESS_MAIN(TestAvrAtmega2560)
#include "test_avr_atmega2560.moc"
