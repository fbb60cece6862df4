// A serial number in a board's image: its bytes in each format, and the
// Intel HEX text with those bytes written at an address, the records that
// hold it rewritten and any missing part added. The expected records are
// written out by hand, their checksums worked out apart from the code.

#include "hex/intel_hex_patch.h"
#include "hex/intel_hex_reader.h"
#include "hex/serial_number_format.h"
#include "support/hex_memory.h"

#include <QTest>

// Each data function feeds its test function of the same name with one row per case, and Qt Test
// runs the test once for each row.
class TestSerialNumberPatch : public QObject
{
    Q_OBJECT

private slots:
    void formatBytes_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<qint64>("number");
        // A row whose bytes begin with "refused: " expects no bytes, and the rest of that string
        // is the exact problem text.
        QTest::addColumn<QByteArray>("bytes");  // in hex; "refused: ..." for a number that does not fit
        // Little-endian puts the low byte first, so 0x1234 gives 34 then 12.
        QTest::newRow("u16le") << "u16le" << qint64(0x1234) << QByteArray("3412");
        QTest::newRow("u16le, the most") << "u16le" << qint64(65535) << QByteArray("ffff");
        QTest::newRow("u32le") << "u32le" << qint64(0x01020304) << QByteArray("04030201");
        QTest::newRow("u32be") << "u32be" << qint64(0x01020304) << QByteArray("01020304");
        QTest::newRow("u64le") << "u64le" << qint64(0x0102030405060708) << QByteArray("0807060504030201");
        // ascii:N writes the number as N decimal digits, padded with leading zeros: 1234 becomes
        // "00001234", and 0x30 is the ASCII code of '0'.
        QTest::newRow("ascii:8") << "ascii:8" << qint64(1234) << QByteArray("3030303031323334");
        // hex:N writes N hex digits in upper case, as ASCII: 0xBEEF gives "BEEF", that is 42 45 45
        // 46.
        QTest::newRow("hex:4") << "hex:4" << qint64(0xBEEF) << QByteArray("42454546");
        QTest::newRow("u16le too large") << "u16le" << qint64(65536)
                                         << QByteArray("refused: serial number 65536 does not fit u16le: it needs more "
                                                       "than 2 bytes");
        QTest::newRow("u32be too large") << "u32be" << qint64(0x100000000)
                                         << QByteArray("refused: serial number 4294967296 does not fit u32be: it needs "
                                                       "more than 4 bytes");
        // ascii:3 fails here only because the number has four digits, not because of any byte
        // limit.
        QTest::newRow("ascii:3 too short") << "ascii:3" << qint64(1000)
                                           << QByteArray("refused: serial number 1000 does not fit ascii:3: it has 4 "
                                                         "digits");
        QTest::newRow("below 0") << "u64le" << qint64(-1)
                                 << QByteArray("refused: serial number -1 does not fit u64le: it is below 0");
    }
    void formatBytes()
    {
        QFETCH(QString, format);
        QFETCH(qint64, number);
        QFETCH(QByteArray, bytes);
        QString problem;
        const std::optional<SerialNumberFormat> read = readSerialNumberFormat(format, &problem);
        QVERIFY2(read, qPrintable(problem));
        // A format read back as text must give back the very string it was read from.
        QCOMPARE(read->text(), format);
        const std::optional<QByteArray> made = serialNumberBytes(number, *read, &problem);
        if (bytes.startsWith("refused: ")) {
            QVERIFY(!made);
            // The 9 characters sliced off are "refused: ", which leaves the problem text alone.
            QCOMPARE(problem, QString::fromLatin1(bytes.sliced(9)));
        } else {
            QVERIFY2(made, qPrintable(problem));
            QCOMPARE(made->toHex(), bytes);
        }
    }

    void formatRefused_data()
    {
        QTest::addColumn<QString>("format");
        // Each string fails: u24le is not a known width; ascii without N, or with an empty N, 0 or
        // 21, is outside 1 to 20; hex:x and hex:-2 are not counts; and U32LE shows that case
        // matters.
        for (const char *format : {"u24le", "ascii", "ascii:", "ascii:0", "ascii:21", "hex:x", "hex:-2", "U32LE"})
            QTest::newRow(format) << QString::fromLatin1(format);
    }
    void formatRefused()
    {
        QFETCH(QString, format);
        QString problem;
        QVERIFY(!readSerialNumberFormat(format, &problem));
        QCOMPARE(problem, QStringLiteral("--serial-format %1: say u16le, u32le, u32be, u64le, ascii:N or hex:N "
                                         "(N from 1 to 20)")
                              .arg(format));
    }

    // A number's bytes must all lie below 4 GiB, all an Intel HEX file can
    // address: beyond, they would wrap to address 0 and the number be cut.
    void placeFits_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<quint32>("address");
        QTest::addColumn<bool>("fits");
        QTest::addColumn<QString>("problem");
        const QString past = QStringLiteral("which run past the 4 GiB an Intel HEX file can address");
        // 0xFFFFFFFC plus 4 bytes ends exactly at 0xFFFFFFFF, the last address.
        QTest::newRow("u32le, its last byte the last below 4 GiB") << "u32le" << quint32(0xFFFFFFFC) << true << "";
        QTest::newRow("u32le, one byte past") << "u32le" << quint32(0xFFFFFFFD) << false << "u32le takes 4 bytes, " + past;
        QTest::newRow("u16le at the last byte") << "u16le" << quint32(0xFFFFFFFF) << false << "u16le takes 2 bytes, " + past;
        QTest::newRow("u64le at 0") << "u64le" << quint32(0) << true << "";
        // Only 16 bytes lie from 0xFFFFFFF0 to the top, so 20 do not fit.
        QTest::newRow("ascii:20 near the top") << "ascii:20" << quint32(0xFFFFFFF0) << false
                                               << "ascii:20 takes 20 bytes, " + past;
        QTest::newRow("hex:1 at the last byte") << "hex:1" << quint32(0xFFFFFFFF) << true << "";
    }
    void placeFits()
    {
        QFETCH(QString, format);
        QFETCH(quint32, address);
        QFETCH(bool, fits);
        QFETCH(QString, problem);
        // The format is known to be good, so its problem text is not needed.
        QString ignored;
        const std::optional<SerialNumberFormat> read = readSerialNumberFormat(format, &ignored);
        QVERIFY(read);
        // A place that fits gives an empty string, not a problem text.
        QCOMPARE(serialNumberPlaceProblem(address, *read), fits ? QString() : problem);
    }

    void patched_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<quint32>("address");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("expected");
        const QByteArray end = ":00000001FF";
        // 0x11 is the second data byte of the record at 0x10. The new checksum is the two's
        // complement of 04+00+10+00+10+AA+BB+13 = 0x19C, that is 0x64, and the CRLF endings are
        // kept.
        QTest::newRow("inside one record")
            << QByteArray(":0400100010111213A6\r\n" + end + "\r\n") << quint32(0x11) << QByteArray("\xAA\xBB")
            << QByteArray(":0400100010AABB1364\r\n" + end + "\r\n");
        // Address 1 is the last byte of the first record and address 2 the first byte of the
        // second. Only the rewritten records change to upper case, and the third keeps its
        // lower-case f3.
        QTest::newRow("across two records, LF, lower-case kept where untouched")
            << QByteArray(":02000000a1b2ab\n:020002000102f9\n:020004000304f3\n" + end + "\n") << quint32(1)
            << QByteArray("\x11\x22")
            << QByteArray(":02000000A1114C\n:020002002202D8\n:020004000304f3\n" + end + "\n");
        // An address that no record holds gets a new data record, preceded by an extended linear
        // address record for 0, both placed just before the end record.
        QTest::newRow("where the file has nothing: added before the end")
            << QByteArray(":0400100010111213A6\r\n" + end + "\r\n") << quint32(0x7FF0) << QByteArray("\x01\x02")
            << QByteArray(":0400100010111213A6\r\n:020000040000FA\r\n:027FF00001028C\r\n" + end + "\r\n");
        // 0x11 is held, so it is rewritten in place. 0x12 and 0x13 lie past the record and are
        // added, and the missing final newline stays missing.
        QTest::newRow("partly held, partly added")
            << QByteArray(":020010001011CD\n" + end) << quint32(0x11) << QByteArray("\x0A\x0B\x0C")
            << QByteArray(":02001000100AD4\n:020000040000FA\n:020012000B0CD5\n" + end);
        // The extended linear address 0001 sets the upper 16 bits, so offset 0 is 0x10000 and
        // 0x10002 is the record's third byte.
        QTest::newRow("behind an extended linear address record")
            << QByteArray(":020000040001F9\n:0400000010111213B6\n" + end + "\n") << quint32(0x10002)
            << QByteArray("\xEE")
            << QByteArray(":020000040001F9\n:040000001011EE13DA\n" + end + "\n");
        // A segment of 0x1000 times 16 gives a base of 0x10000, so 0x10003 is the fourth byte.
        QTest::newRow("behind an extended segment address record")
            << QByteArray(":020000021000EC\n:0400000010111213B6\n" + end + "\n") << quint32(0x10003)
            << QByteArray("\xEE")
            << QByteArray(":020000021000EC\n:04000000101112EEDB\n" + end + "\n");
    }
    void patched()
    {
        QFETCH(QByteArray, text);
        QFETCH(quint32, address);
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, expected);
        IntelHex::Problem problem;
        const std::optional<QByteArray> patched = IntelHex::patchBytes(text, address, bytes, &problem);
        QVERIFY2(patched, qPrintable(problem.text()));
        QCOMPARE(*patched, expected);
        // What the patched text writes: the file's bytes, the number's over them.
        std::optional<QMap<quint32, char>> memory = hexTextMemory(text);
        QVERIFY(memory);
        for (qsizetype i = 0; i < bytes.size(); ++i)
            memory->insert(address + quint32(i), bytes.at(i));
        // Comparing the whole map shows both that the bytes land at the address and that nothing
        // else in the file changed.
        QVERIFY(hexTextMemory(*patched) == memory);
    }

    // Added bytes that cross 64 KiB go in records on both sides, each behind
    // its address record.
    void addedAcross64KiB()
    {
        const QByteArray bytes("\x01\x02\x03\x04", 4);
        // 0xFFFE plus 4 crosses 0x10000: two bytes go under linear address 0000 and two at offset
        // 0 under 0001.
        const std::optional<QByteArray> patched = IntelHex::patchBytes(":00000001FF\n", 0xFFFE, bytes);
        QVERIFY(patched);
        QCOMPARE(*patched, QByteArray(":020000040000FA\n:02FFFE000102FE\n:020000040001F9\n:020000000304F7\n"
                                      ":00000001FF\n"));
    }

    void brokenTextRefused()
    {
        IntelHex::Problem problem;
        // The record is the first patched row's, whose true checksum is A6. A text that fails its
        // checksum is refused and not rewritten.
        QVERIFY(!IntelHex::patchBytes(":0400100010111213A7\n:00000001FF\n", 0x10, "\x01", &problem));
        QCOMPARE(problem.text(), QStringLiteral("line 1: checksum A7, should be A6"));
    }
};

// The tests run under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestSerialNumberPatch)
#include "test_serial_number_patch.moc"
