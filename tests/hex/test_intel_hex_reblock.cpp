// Data records re-blocked into longer or shorter ones: the exact text made
// for each kind of file, files that cannot be re-blocked, and that a
// re-blocked file describes the same memory as the file it came from, read
// by the simulated target's own reading of Intel HEX.

#include "hex/intel_hex_reblock.h"
#include "hex/intel_hex_reader.h"
#include "sim/hex_record.h"
#include "support/hex_memory.h"
#include "support/hex_file_builder.h"

#include <QMap>
#include <QRandomGenerator>
#include <QTest>

using namespace IntelHex;

namespace {

// The end-of-file record, copied by re-blocking like every line that is not data.
const QByteArray End = ":00000001FF";

// Joins the records and ends every line, the last included, with lineEnd. An empty entry becomes
// an empty line.
QByteArray lines(const QByteArrayList &records, const QByteArray &lineEnd = "\r\n")
{
    return records.join(lineEnd) + lineEnd;
}

// The lines of a text that are not data records, in order: what re-blocking
// keeps where it stands.
QByteArrayList otherLines(const QByteArray &text)
{
    // Any line that does not decode, or decodes as a type other than data, is kept.
    // sameMemoryAsTheFile compares these lists to check that re-blocking leaves such lines
    // unchanged and in order.
    QByteArrayList kept;
    for (QByteArrayView line : splitLines(text)) {
        const std::optional<HexRecord> read = decodeHexRecord(line.toByteArray());
        if (!read || read->type != HexRecord::Data)
            kept.append(line.toByteArray());
    }
    return kept;
}

// A file of every kind of line, drawn from random: runs of data records of
// varying sizes with and without gaps, address records of both kinds, start
// records, empty lines, records without data and records that run past
// offset FFFF, then the end record.
QByteArray randomFile(QRandomGenerator &random)
{
    QByteArrayList records;
    quint16 next = 0;
    // Each of the 400 draws makes one kind of line. Out of 100, 70 are data records, 6 address
    // records, 3 start records, 5 empty lines, 2 records without data, 2 records past offset FFFF,
    // and 12 a jump of next to a random offset.
    for (int i = 0; i < 400; ++i) {
        const int draw = random.bounded(100);
        if (draw < 70) {
            // One to 39 random bytes go at next, cut to end at offset FFFF at most. Since next is
            // at most FFFF, at least one byte remains.
            QByteArray data(random.bounded(1, 40), 0);
            for (char &byte : data)
                byte = char(random.bounded(256));
            const int room = 0x10000 - next;
            if (data.size() > room)
                data.truncate(room);
            records << HexFileBuilder::record(0x00, next, data);
            // next wraps through quint16, so a record ending exactly at 10000 hex puts the next
            // one at offset 0.
            next = quint16(next + data.size());
            // One draw in eight leaves a gap of 1 to 63 bytes, which the re-blocked file must keep
            // as a gap.
            if (random.bounded(8) == 0)
                next = quint16(next + random.bounded(1, 64));
        } else if (draw < 76) {
            QByteArray upper(2, 0);
            // The upper byte is 0 to 3 and the lower byte is any value, written as either a linear
            // (04) or a segment (02) address record.
            upper[0] = char(random.bounded(4));
            upper[1] = char(random.bounded(256));
            records << HexFileBuilder::record(random.bounded(2) ? 0x04 : 0x02, 0, upper);
        } else if (draw < 79) {
            records << HexFileBuilder::record(random.bounded(2) ? 0x03 : 0x05, 0, QByteArray(4, char(0x12)));
        } else if (draw < 84) {
            records << QByteArray();
        } else if (draw < 86) {
            records << HexFileBuilder::record(0x00, next, QByteArray());
        } else if (draw < 88) {
            // Twenty bytes starting from FFF0 to FFFF end 4 to 19 bytes beyond offset FFFF.
            records << HexFileBuilder::record(0x00, quint16(0xFFF0 + random.bounded(16)), QByteArray(20, char(0x5A)));
        } else {
            next = quint16(random.bounded(0x10000));
        }
    }
    records << End;
    // One line end is drawn for the whole file.
    return lines(records, random.bounded(2) ? "\r\n" : "\n");
}

} // namespace

class TestIntelHexReblock : public QObject
{
    Q_OBJECT

private slots:
    void reblocked_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("recordBytes");
        QTest::addColumn<QByteArray>("expected");

        // Two adjacent 2-byte records at offsets 0 and 2 join into one 4-byte record at N 4. The
        // checksum: 04+01+02+03+04 is 0E, and 100 minus 0E is F2.
        QTest::newRow("merged") << lines({":020000000102FB", ":020002000304F5", End}) << 4
                                << lines({":0400000001020304F2", End});
        // Twelve contiguous bytes from 0x100 are cut from the run's start into records of 5: 5, 5,
        // and the last 2 at 0x10A.
        QTest::newRow("merged, then cut, the last shorter")
            << lines({":0401000010111213B5", ":0401040014151617A1", ":0401080018191A1B8D", End}) << 5
            << lines({":050100001011121314A0", ":05010500151617181982", ":02010A001A1BBE", End});
        // Sixteen bytes from 0x2000 at N 6 give records of 6, 6 and 4.
        QTest::newRow("split") << lines({":10200000202122232425262728292A2B2C2D2E2F58", End}) << 6
                               << lines({":062000002021222324250B", ":06200600262728292A2BE1", ":04200C002C2D2E2F1A", End});
        // The two records leave 0x02 and 0x03 empty, so they stay apart even though one record of
        // 16 could hold both.
        QTest::newRow("a gap ends the run") << lines({":020000000102FB", ":020004000304F3", End}) << 16
                                            << lines({":020000000102FB", ":020004000304F3", End});
        // An address record between two records ends the run, even though their offsets, 0 to 1
        // and 2 to 3, would touch.
        QTest::newRow("extended linear address in the middle")
            << lines({":020000000102FB", ":020000040001F9", ":020002000304F5", End}) << 16
            << lines({":020000000102FB", ":020000040001F9", ":020002000304F5", End});
        QTest::newRow("extended segment address in the middle")
            << lines({":020000000102FB", ":020000021000EC", ":020002000304F5", End}) << 16
            << lines({":020000000102FB", ":020000021000EC", ":020002000304F5", End});
        QTest::newRow("start records kept in place")
            << lines({":020000000102FB", ":04000005000000CD2A", ":020002000304F5", ":0400000300003800C1", End}) << 255
            << lines({":020000000102FB", ":04000005000000CD2A", ":020002000304F5", ":0400000300003800C1", End});
        // The two records from FFF0 join into one of 16 ending at FFFF. The record at offset 0
        // after it is not joined on, since a run stops at FFFF.
        QTest::newRow("a run ends at offset FFFF")
            << lines({":08FFF0000001020304050607ED", ":08FFF80008090A0B0C0D0E0FA5", ":0800000008090A0B0C0D0E0F9C", End})
            << 255 << lines({":10FFF000000102030405060708090A0B0C0D0E0F89", ":0800000008090A0B0C0D0E0F9C", End});
        // The 8-byte record at FFFC runs past FFFF, so it is copied unchanged and ends the run. As
        // a result, the records at 0 and 2 on either side of it stay apart even at N 4.
        QTest::newRow("a record past offset FFFF kept as it stands")
            << lines({":020000000102FB", ":08FFFC000001020304050607E1", ":020002000304F5", End}) << 4
            << lines({":020000000102FB", ":08FFFC000001020304050607E1", ":020002000304F5", End});
        // A record without data is kept as a line of its own and breaks the run like any other
        // line.
        QTest::newRow("a record without data kept")
            << lines({":020000000102FB", ":00000200FE", ":020002000304F5", End}) << 16
            << lines({":020000000102FB", ":00000200FE", ":020002000304F5", End});
        QTest::newRow("a record of exactly N bytes") << lines({":10001000000102030405060708090A0B0C0D0E0F68", End}) << 16
                                                     << lines({":10001000000102030405060708090A0B0C0D0E0F68", End});
        // At N 1 each byte gets its own record, at 0x1233, 0x1234 and 0x1235.
        QTest::newRow("N = 1") << lines({":031233000A0B0C97", End}) << 1
                               << lines({":011233000AB0", ":011234000BAE", ":011235000CAC", End});
        QByteArray bytes(272, 0);
        for (int i = 0; i < bytes.size(); ++i)
            bytes[i] = char(i);
        // The 272 bytes from 0 give one full record of 255 and one of the last 17 at 0xFF.
        QTest::newRow("N = 255") << HexFileBuilder().addData(0, bytes).text() << 255
                                 << lines({":FF000000000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F20212223"
                                           "2425262728292A2B2C2D2E2F303132333435363738393A3B3C3D3E3F40414243444546474849"
                                           "4A4B4C4D4E4F505152535455565758595A5B5C5D5E5F606162636465666768696A6B6C6D6E6F"
                                           "707172737475767778797A7B7C7D7E7F808182838485868788898A8B8C8D8E8F909192939495"
                                           "969798999A9B9C9D9E9FA0A1A2A3A4A5A6A7A8A9AAABACADAEAFB0B1B2B3B4B5B6B7B8B9BABB"
                                           "BCBDBEBFC0C1C2C3C4C5C6C7C8C9CACBCCCDCECFD0D1D2D3D4D5D6D7D8D9DADBDCDDDEDFE0E1"
                                           "E2E3E4E5E6E7E8E9EAEBECEDEEEFF0F1F2F3F4F5F6F7F8F9FAFBFCFDFE80",
                                           ":1100FF00FF000102030405060708090A0B0C0D0E0F79", End});
        QTest::newRow("LF line ends kept") << lines({":020000000102FB", ":020002000304F5", End}, "\n") << 4
                                           << lines({":0400000001020304F2", End}, "\n");
        QTest::newRow("CR line ends kept") << lines({":020000000102FB", ":020002000304F5", End}, "\r") << 4
                                           << lines({":0400000001020304F2", End}, "\r");
        // The first line ends in LF and the second in CR LF. The output uses LF for every line and
        // keeps the empty line.
        QTest::newRow("the first line's end for every line")
            << QByteArray(":020000000102FB\n:020002000304F5\r\n\r\n" + End + "\r\n") << 4
            << lines({":0400000001020304F2", "", End}, "\n");
        // Without a line end after the input's last line, the output's last line has none either.
        QTest::newRow("no line end after the last line")
            << QByteArray(":020000000102FB\r\n:020002000304F5\r\n" + End) << 4
            << QByteArray(":0400000001020304F2\r\n" + End);
        // A file with no line end at all gets CR LF between the new records and none after the
        // last.
        QTest::newRow("no line end at all") << QByteArray(":031233000A0B0C97") << 1
                                            << QByteArray(":011233000AB0\r\n:011234000BAE\r\n:011235000CAC");
        // Empty lines stay where they are and end a run, so the two records stay apart even at N
        // 16.
        QTest::newRow("empty lines kept, and they end a run")
            << lines({"", ":020000000102FB", "", ":020002000304F5", End, ""}) << 16
            << lines({"", ":020000000102FB", "", ":020002000304F5", End, ""});
        // Lower-case digits come out in upper case, and the records join. The checksum:
        // 03+AB+CD+EF is 26A, whose low byte 6A gives 96.
        QTest::newRow("written in upper case") << lines({":02000000abcd86", ":01000200ef0e", End}) << 16
                                               << lines({":03000000ABCDEF96", End});
        // Records after the end record are re-blocked as well.
        QTest::newRow("records after the end record as well")
            << lines({End, ":020000000102FB", ":020002000304F5"}) << 4 << lines({End, ":0400000001020304F2"});
        // Empty text is no failure: it gives empty text back.
        QTest::newRow("nothing") << QByteArray() << 16 << QByteArray();
    }

    void reblocked()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, recordBytes);
        QFETCH(QByteArray, expected);
        Problem problem;
        const std::optional<QByteArray> made = reblockRecords(text, recordBytes, &problem);
        QVERIFY2(made, qPrintable(problem.text()));
        QCOMPARE(*made, expected);
        // Besides the exact text, the output must fill the same addresses with the same bytes as
        // the input.
        QCOMPARE(hexTextMemory(*made), hexTextMemory(text));
    }

    // A line that is no record is named with its number, empty lines counted.
    void notARecord_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("problem");
        QTest::newRow("bad checksum") << lines({":020000000102FB", ":020002000304F6", End})
                                      << "line 2: checksum F6, should be F5";
        QTest::newRow("no colon after empty lines") << lines({"", "", "020000000102FB", End})
                                                    << "line 3: does not start with a colon, so it is not an Intel HEX record";
        // The text ":0200" holds two bytes, while a record needs at least a count, two address
        // bytes, a type and a checksum.
        QTest::newRow("cut short at the end") << QByteArray(":020000000102FB\n:0200") << "line 2: too short for a record (2 bytes; a record has at least 5)";
        QTest::newRow("unknown type") << lines({":00000006FA", End}) << "line 1: record type 06 is not one of 00 to 05";
    }

    void notARecord()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, problem);
        Problem found;
        // The same text is refused whether or not a problem is passed to fill, and at another N.
        QVERIFY(!reblockRecords(text, 255, &found));
        QCOMPARE(found.text(), problem);
        QVERIFY(!reblockRecords(text, 16));
    }

    // Whatever the file, the re-blocked one writes the same bytes to the same
    // places, keeps every other line in its order, and makes no record longer
    // than asked or past offset FFFF.
    void sameMemoryAsTheFile()
    {
        // A fixed seed makes every run draw the same 60 files, so a failing round can be repeated
        // from its context.
        QRandomGenerator random(19);
        for (int round = 0; round < 60; ++round) {
            const QByteArray text = randomFile(random);
            // The six record sizes take turns, so each is used on ten files.
            const int recordBytes = QList<int>{1, 7, 16, 32, 100, 255}.at(round % 6);
            const std::optional<QByteArray> made = reblockRecords(text, recordBytes);
            QVERIFY(made);
            const QString context = QStringLiteral("round %1, N %2").arg(round).arg(recordBytes);
            const std::optional<QMap<quint32, char>> before = hexTextMemory(text);
            // The file must hold some data, or two equal empty memories would prove nothing.
            QVERIFY(before && !before->isEmpty());
            QVERIFY2(hexTextMemory(*made) == before, qPrintable(context));
            QVERIFY2(otherLines(*made) == otherLines(text), qPrintable(context));
            for (QByteArrayView line : splitLines(*made)) {
                const std::optional<HexRecord> read = decodeHexRecord(line.toByteArray());
                if (!read || read->type != HexRecord::Data)
                    continue;
                // Records without data and records past offset FFFF are not re-blocked. They must
                // appear in the input exactly as written, and the size limit does not apply to
                // them.
                const bool keptAsItStood = read->data.isEmpty() || read->address + read->data.size() > 0x10000;
                if (keptAsItStood) {
                    QVERIFY2(text.contains(line.toByteArray()), qPrintable(context));
                    continue;
                }
                // Every re-blocked data record holds at most N bytes.
                QVERIFY2(read->data.size() <= recordBytes, qPrintable(context + u' ' + line.toByteArray()));
            }
            // No record of these files is longer than 39 bytes: from 39 on,
            // a run never takes more lines than it did.
            if (recordBytes >= 39)
                QVERIFY2(splitLines(*made).size() <= splitLines(text).size(), qPrintable(context));
        }
    }
};

QTEST_GUILESS_MAIN(TestIntelHexReblock)
#include "test_intel_hex_reblock.moc"
