// Firmware files other than Intel HEX become an image of bytes at addresses
// and then Intel HEX records: the image's merging, the records written for
// it, S-records read into it, and formats told apart by their content. The
// expected records are written out by hand (their checksums worked out
// apart from the code).

#include "hex/file_format.h"
#include "hex/firmware_image.h"
#include "hex/intel_hex_reader.h"
#include "hex/intel_hex_writer.h"
#include "hex/srecord_reader.h"
#include "support/hex_memory.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

using Runs = QList<QPair<quint32, QByteArray>>;

// Copies each run's address and bytes into plain pairs, in the order runs() gives them, so
// QCOMPARE can check an image against a Runs literal and print both sides when they differ.
Runs runsOf(const FirmwareImage &image)
{
    Runs runs;
    for (const FirmwareImage::Run &run : image.runs())
        runs.append({run.address, run.bytes});
    return runs;
}

// Builds bytes from integers so zero and values above 0x7F can be listed without escapes. The char
// cast keeps each value's low eight bits.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray result;
    for (int v : values)
        result.append(char(v));
    return result;
}

// Yields count bytes rising by one from from: counting(0, 20) is 00 to 13 hex, the twenty bytes
// that the below-64-KiB row spreads over two records.
QByteArray counting(int from, int count)
{
    QByteArray result;
    for (int i = 0; i < count; ++i)
        result.append(char(from + i));
    return result;
}

} // namespace

class TestFirmwareImages : public QObject
{
    Q_OBJECT

private slots:
    // Later bytes replace earlier ones; runs that overlap or touch become one.
    void imageMerges_data()
    {
        QTest::addColumn<Runs>("added");
        QTest::addColumn<Runs>("expected");
        QTest::newRow("apart") << Runs{{0x10, "ab"}, {0x20, "cd"}} << Runs{{0x10, "ab"}, {0x20, "cd"}};
        QTest::newRow("touching") << Runs{{0x10, "ab"}, {0x12, "cd"}} << Runs{{0x10, "abcd"}};
        QTest::newRow("touching, added backwards") << Runs{{0x12, "cd"}, {0x10, "ab"}} << Runs{{0x10, "abcd"}};
        QTest::newRow("overlapping: the later wins") << Runs{{0x10, "abcd"}, {0x11, "XY"}} << Runs{{0x10, "aXYd"}};
        // WXYZ at 0x11 to 0x14 replaces b at 0x11, fills the gap at 0x12 and 0x13, and replaces e
        // at 0x14. The three runs become one, and only a and f are left of the earlier bytes.
        QTest::newRow("covering two runs") << Runs{{0x10, "ab"}, {0x14, "ef"}, {0x11, "WXYZ"}}
                                           << Runs{{0x10, "aWXYZf"}};
        // Two bytes from 0xFFFFFFFE end exactly on the last 32-bit address, so they are still
        // taken.
        QTest::newRow("at the top of the address space") << Runs{{0xFFFFFFFE, "ab"}} << Runs{{0xFFFFFFFE, "ab"}};
    }
    void imageMerges()
    {
        QFETCH(Runs, added);
        QFETCH(Runs, expected);
        FirmwareImage image;
        // Every add must succeed, so a row that a refusal would change fails here rather than at
        // the comparison.
        for (const auto &[address, data] : added)
            QVERIFY(image.add(address, data));
        QCOMPARE(runsOf(image), expected);
    }

    void bytesBeyondTheAddressSpaceAreRefused()
    {
        FirmwareImage image;
        // Two bytes from 0xFFFFFFFF would need address 0x100000000. The add fails as a whole and
        // leaves the image empty, without even the first byte.
        QVERIFY(!image.add(0xFFFFFFFF, "ab"));
        QVERIFY(image.isEmpty());
    }

    // The records of an image: 16 (or N) bytes a record from each run's
    // start, never across 64 KiB, an extended linear address record where
    // the upper bits change, the start address, the end.
    void imageRecords_data()
    {
        QTest::addColumn<Runs>("runs");
        QTest::addColumn<int>("start");  // -1: none
        QTest::addColumn<int>("recordBytes");
        QTest::addColumn<QByteArray>("expected");
        // Twenty bytes from 0x100 give a full record of 16 and a record of the last 4 at 0x110.
        // The address stays below 64 KiB, so no extended linear address record is written. For the
        // second checksum, 04+01+10+00+10+11+12+13 is 5B hex, and 100 minus 5B is A5.
        QTest::newRow("below 64 KiB") << Runs{{0x100, counting(0, 20)}} << -1 << 16
                                      << QByteArray(":10010000000102030405060708090A0B0C0D0E0F77\r\n"
                                                    ":0401100010111213A5\r\n:00000001FF\r\n");
        // AA and BB fill 0xFFFE and 0xFFFF, but CC would land at 0x10000, so the record is cut
        // there. An extended linear address record then sets the upper half to 0001, and CC DD
        // follow at offset 0.
        QTest::newRow("across 64 KiB") << Runs{{0xFFFE, bytes({0xAA, 0xBB, 0xCC, 0xDD})}} << -1 << 16
                                       << QByteArray(":02FFFE00AABB9C\r\n:020000040001F9\r\n:02000000CCDD55\r\n"
                                                     ":00000001FF\r\n");
        // An empty image with a start address gives only the type 05 record of 0x00001234 and the
        // end record: 04+05+12+34 is 4F, and 100 minus 4F is B1.
        QTest::newRow("start address") << Runs{} << 0x1234 << 16
                                       << QByteArray(":0400000500001234B1\r\n:00000001FF\r\n");
        // The run's upper bits are 0002, so the address record comes before the first data record.
        // With two bytes a record, 0x33 goes alone at offset 2.
        QTest::newRow("above 64 KiB, two bytes a record")
            << Runs{{0x20000, bytes({0x11, 0x22, 0x33})}} << -1 << 2
            << QByteArray(":020000040002F8\r\n:020000001122CB\r\n:0100020033CA\r\n:00000001FF\r\n");
    }
    void imageRecords()
    {
        QFETCH(Runs, runs);
        QFETCH(int, start);
        QFETCH(int, recordBytes);
        QFETCH(QByteArray, expected);
        FirmwareImage image;
        for (const auto &[address, data] : runs)
            QVERIFY(image.add(address, data));
        // The -1 sentinel leaves startAddress unset, so no start record is written.
        if (start >= 0)
            image.startAddress = quint32(start);
        QCOMPARE(IntelHex::imageText(image, recordBytes), expected);
    }

    // S-records of each size of address, with their header, count and start
    // records.
    void sRecordsRead()
    {
        // The file holds a header S0, data at a 16-, 24- and 32-bit address (S1, S2, S3), a count
        // S5 of 3 data records and a start S7. Its mixed CR LF and LF line ends and trailing empty
        // line must all be accepted.
        const QByteArray file = "S00600004844521B\r\nS107010001020304ED\r\nS2060100000506ED\n"
                                "S3062000000007D2\nS5030003F9\nS70520000000DA\n\n";
        SRecord::Problem problem;
        const std::optional<FirmwareImage> image = SRecord::readImage(file, &problem);
        QVERIFY2(image, qPrintable(problem.text()));
        // The three runs do not touch, so they stay apart: 0x100 to 0x103, 0x10000 to 0x10001, and
        // 0x20000000.
        QCOMPARE(runsOf(*image), (Runs{{0x100, bytes({1, 2, 3, 4})}, {0x10000, bytes({5, 6})},
                                       {0x20000000, bytes({7})}}));
        QCOMPARE(image->startAddress, std::optional<quint32>(0x20000000));
    }

    void sRecordsRefused_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("problem");
        // The checksum is the inverted low byte of the sum: 07+01+00+01+02+03+04 is 12 hex, so ED
        // is right and EE is refused.
        QTest::newRow("checksum") << QByteArray("S107010001020304EE\n") << "line 1: checksum EE, should be ED";
        // The count covers address, data and checksum: 2 + 4 + 1 is 7, so a count of 8 is one too
        // many.
        QTest::newRow("count") << QByteArray("S108010001020304ED\n") << "line 1: its count says 8 bytes, 7 follow";
        QTest::newRow("type S4") << QByteArray("S107010001020304ED\nS4030000FC\n")
                                 << "line 2: record type S4 does not exist";
        QTest::newRow("no hex digit") << QByteArray("S10701000102030GED\n") << "line 1: \"G\" is no hex digit";
        QTest::newRow("count record off") << QByteArray("S107010001020304ED\nS5030003F9\n")
                                          << "line 2: the count record says 3 data records, 1 came before it";
        QTest::newRow("after the start record") << QByteArray("S107010001020304ED\nS9030100FB\nS107010001020304ED\n")
                                                << "line 3: a record after the start record";
        QTest::newRow("no data") << QByteArray("S00600004844521B\nS9030100FB\n") << "no S1, S2 or S3 data records";
        QTest::newRow("not an S-record") << QByteArray("S107010001020304ED\n:00000001FF\n")
                                         << "line 2: not an S-record (it does not start with S and a type digit)";
        // Cut short: its data is not all there, and what is would be sent as
        // if it were.
        QTest::newRow("no end record") << QByteArray("S00600004844521B\nS107010001020304ED\n\n")
                                       << "no end record (S7, S8 or S9) after line 2; the file may be cut short";
        // The count record agrees with the one data record here, but the file is still refused
        // because no S7, S8 or S9 closes it.
        QTest::newRow("no end record, a count record last")
            << QByteArray("S107010001020304ED\nS5030001FB\n")
            << "no end record (S7, S8 or S9) after line 2; the file may be cut short";
        // The second record writes 03 at 0x102, as the first did, then AA at 0x103 where the first
        // put 04. The message names the address where the two disagree.
        QTest::newRow("two lines, different bytes at one address")
            << QByteArray("S107010001020304ED\nS105010203AA4A\nS9030000FC\n")
            << "line 2: puts AA at 0x103, where line 1 put 04";
        // This is the same conflict with 24-bit addresses: both records write 0x10101, first with
        // 02 and then with 03.
        QTest::newRow("different bytes at one address, 24-bit")
            << QByteArray("S2060101000102F4\nS2060101010303F0\nS804000000FB\n")
            << "line 2: puts 03 at 0x10101, where line 1 put 02";
    }
    void sRecordsRefused()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, problem);
        SRecord::Problem found;
        // Passing &found has readImage describe why it refused, and its text must match the row
        // word for word.
        QVERIFY(!SRecord::readImage(file, &found));
        QCOMPARE(found.text(), problem);
    }

    // Lines that say the same of a byte twice are no contradiction.
    void sRecordsAgreeingOverlapRead()
    {
        SRecord::Problem problem;
        const std::optional<FirmwareImage> image
            = SRecord::readImage("S107010001020304ED\nS1060102030405EA\nS9030000FC\n", &problem);
        QVERIFY2(image, qPrintable(problem.text()));
        // The second record repeats 03 and 04 at 0x102 and 0x103 and adds 05 at 0x104, so the two
        // make one run of five bytes.
        QCOMPARE(runsOf(*image), (Runs{{0x100, bytes({1, 2, 3, 4, 5})}}));
    }

    void formatsTold_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("format");
        QTest::newRow("Intel HEX") << QByteArray(":00000001FF\r\n") << "Intel HEX";
        // Empty lines before the first record are passed over before the format is judged.
        QTest::newRow("Intel HEX after empty lines") << QByteArray("\r\n\n:00000001FF\n") << "Intel HEX";
        QTest::newRow("S-record") << QByteArray("S00600004844521B\n") << "S-record";
        QTest::newRow("ELF") << QByteArray("\x7f" "ELF\x01\x01\x01", 7) << "ELF";
        // Content that begins with neither a colon, an S with a type digit, nor the ELF magic
        // counts as other.
        QTest::newRow("binary") << QByteArray("\x0c\x94\x34\x00", 4) << "other";
        QTest::newRow("text") << QByteArray("Some notes\n") << "other";
        // An S followed by a letter rather than a type digit does not make an S-record.
        QTest::newRow("S and no digits") << QByteArray("Ser\n") << "other";
        QTest::newRow("empty") << QByteArray() << "other";
    }
    void formatsTold()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, format);
        QCOMPARE(formatName(recogniseFormat(content)), format);
    }

    // The demo application's ELF, as avr-objcopy writes it in S-records, is
    // read into the memory its own Intel HEX output describes; written out
    // again, its records describe that memory too.
    void sRecordTwinOfObjcopy()
    {
        const QString objcopy = QStandardPaths::findExecutable(QStringLiteral("avr-objcopy"));
        // The ELF is looked for under the build directory named by the environment.
        const QString elf = qEnvironmentVariable("TARNWICK_BUILD_DIR") + "/firmware/avr/tarnwick-demo-4k.elf";
        // Without the tool on the PATH or the ELF, the test is skipped rather than failed.
        if (objcopy.isEmpty() || !QFile::exists(elf))
            QSKIP("avr-objcopy or the demo application's ELF is missing (the AVR firmware is not built)");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // Runs the tool on the ELF with its .eeprom section removed, writing into the temporary
        // directory. A waitForFinished timeout or a nonzero exit code counts as failure.
        const auto convert = [&](const char *format, const QString &name) {
            QProcess process;
            process.start(objcopy, {"-R", ".eeprom", "-O", format, elf, dir.filePath(name)});
            return process.waitForFinished() && process.exitCode() == 0;
        };
        QVERIFY(convert("srec", "demo.srec"));
        QVERIFY(convert("ihex", "demo.hex"));
        // A file that cannot be opened reads as empty, and the checks that follow then reject it.
        const auto read = [&](const QString &name) {
            QFile file(dir.filePath(name));
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        const std::optional<QMap<quint32, char>> twin = hexTextMemory(read("demo.hex"));
        // More than 4000 filled addresses guards against a conversion that wrote almost nothing,
        // which would let the comparisons below match on very little.
        QVERIFY(twin && twin->size() > 4000);
        SRecord::Problem problem;
        const std::optional<FirmwareImage> image = SRecord::readImage(read("demo.srec"), &problem);
        QVERIFY2(image, qPrintable(problem.text()));
        QCOMPARE(recogniseFormat(read("demo.srec")), FileFormat::SRecord);

        // The S-record image is written back as Intel HEX in 16-byte records. That text must read
        // without a problem and fill the same addresses with the same bytes as the tool's own
        // Intel HEX.
        const QByteArray written = IntelHex::imageText(*image, 16);
        QVERIFY(IntelHex::readText(written).problem == std::nullopt);
        QVERIFY(hexTextMemory(written) == twin);
        // The image's size must equal the number of addresses that the tool's Intel HEX fills.
        QCOMPARE(image->size(), qint64(twin->size()));
    }
};

QTEST_GUILESS_MAIN(TestFirmwareImages)
#include "test_firmware_images.moc"
