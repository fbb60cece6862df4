// The Intel HEX reader and writer on their own: records written and read
// back, lines split as the download's file reading splits them, and what the
// reader counts and keeps of a file.

#include "hex/intel_hex_reader.h"
#include "platform/line_file.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace IntelHex;

// Registering Fault and its optional lets QTest::addColumn and QFETCH carry them in the table of
// countsAndTheFirstFault.
Q_DECLARE_METATYPE(IntelHex::Fault)
Q_DECLARE_METATYPE(std::optional<IntelHex::Fault>)

class TestIntelHex : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    // Every type with its own size, and the sizes at the edges.
    void writtenAndReadBack_data()
    {
        QTest::addColumn<quint8>("type");
        QTest::addColumn<quint16>("address");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("text");
        // The checksum: 02+00+10+00+01+02 is 15 hex, and 100 minus 15 is EB.
        QTest::newRow("two data bytes") << quint8(0x00) << quint16(0x0010) << QByteArray("\x01\x02") << QByteArray(":020010000102EB");
        // A record without data at the highest offset: 00+FF+FF+00 is 1FE, whose low byte FE gives
        // checksum 02.
        QTest::newRow("no data bytes") << quint8(0x00) << quint16(0xFFFF) << QByteArray() << QByteArray(":00FFFF0002");
        QTest::newRow("end of file") << quint8(0x01) << quint16(0) << QByteArray() << QByteArray(":00000001FF");
        QTest::newRow("extended segment address") << quint8(0x02) << quint16(0) << QByteArray("\x10\x00", 2)
                                                  << QByteArray(":020000021000EC");
        QTest::newRow("start segment address") << quint8(0x03) << quint16(0) << QByteArray("\x00\x00\x38\x00", 4)
                                               << QByteArray(":0400000300003800C1");
        QTest::newRow("extended linear address") << quint8(0x04) << quint16(0) << QByteArray("\xFF\xFF")
                                                 << QByteArray(":02000004FFFFFC");
        QTest::newRow("start linear address") << quint8(0x05) << quint16(0) << QByteArray("\x00\x00\x00\xCD", 4)
                                              << QByteArray(":04000005000000CD2A");
        // MaxDataLength bytes counting up from 0. The row's empty text skips the exact comparison,
        // so only length and read-back are checked.
        QByteArray longest(MaxDataLength, 0);
        for (int i = 0; i < MaxDataLength; ++i)
            longest[i] = char(i);
        QTest::newRow("255 data bytes") << quint8(0x00) << quint16(0x1234) << longest << QByteArray();
    }

    void writtenAndReadBack()
    {
        QFETCH(quint8, type);
        QFETCH(quint16, address);
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, text);
        const QByteArray written = recordText({RecordType(type), address, data});
        // An empty text means the row gives no expected record text.
        if (!text.isEmpty())
            QCOMPARE(written, text);
        // Each data byte takes two digits on top of a fixed part, so the two bytes of the first
        // row give 15 characters.
        QCOMPARE(written.size(), recordTextLength(int(data.size())));
        Problem problem;
        const std::optional<Record> read = readRecord(written, &problem);
        QVERIFY2(read, qPrintable(problem.what));
        QCOMPARE(quint8(read->type), type);
        QCOMPARE(read->address, address);
        QCOMPARE(read->data, data);
        // Lower-case hex digits must read as well as upper case.
        QVERIFY(readRecord(written.toLower()));
    }

    // The reader's lines are the lines a download reads from the file.
    void linesAsTheFileIsRead_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QList<QByteArray>>("lines");
        using Lines = QList<QByteArray>;
        // Empty text gives no lines at all, unlike a single line end, which gives one empty line.
        QTest::newRow("empty") << QByteArray() << Lines{};
        QTest::newRow("CR LF") << QByteArray("a\r\nb\r\n") << Lines{"a", "b"};
        QTest::newRow("LF") << QByteArray("a\nb\n") << Lines{"a", "b"};
        QTest::newRow("CR") << QByteArray("a\rb\r") << Lines{"a", "b"};
        // A last line without a line end is still a line, and a line end at the very end does not
        // start another.
        QTest::newRow("no line end at the end") << QByteArray("a\nb") << Lines{"a", "b"};
        QTest::newRow("one empty line") << QByteArray("\n") << Lines{""};
        // LF then CR is two line ends with an empty line between them; only CR then LF is taken as
        // one.
        QTest::newRow("LF CR is two line ends") << QByteArray("a\n\rb") << Lines{"a", "", "b"};
        // The first CR ends a, and the CR LF after it ends an empty line.
        QTest::newRow("CR CR LF") << QByteArray("a\r\r\nb") << Lines{"a", "", "b"};
        QTest::newRow("empty lines around") << QByteArray("\n\na\n\n") << Lines{"", "", "a", ""};
        QTest::newRow("mixed") << QByteArray("a\r\nb\nc\rd") << Lines{"a", "b", "c", "d"};
    }

    void linesAsTheFileIsRead()
    {
        QFETCH(QByteArray, text);
        QFETCH(QList<QByteArray>, lines);
        QList<QByteArray> split;
        for (QByteArrayView line : splitLines(text))
            split.append(line.toByteArray());
        QCOMPARE(split, lines);

        // The same text written to a file must come out of LineFile exactly as splitLines cut it.
        // Truncate clears the previous row's content, since every row uses this path.
        const QString path = m_dir.filePath(QStringLiteral("lines.txt"));
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(out.write(text), text.size());
        out.close();
        LineFile file;
        file.open(path);
        QList<QByteArray> read;
        while (!file.atEnd())
            read.append(file.readLine());
        QCOMPARE(read, lines);
    }

    // Lines and records are counted to the end, past the first fault, as a
    // download sends them all the same; the first fault is the one kept.
    void countsAndTheFirstFault_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("records");
        QTest::addColumn<std::optional<Fault>>("fault");
        QTest::addColumn<QString>("problem");
        // 04+00+10+00+10+11+12+13 is 5A, so A6 is the right checksum for this record at offset
        // 0x10.
        const QByteArray data = ":0400100010111213A6";
        const QByteArray end = ":00000001FF";
        QTest::newRow("sound with empty lines") << "\r\n" + data + "\r\n\r\n" + end + "\r\n" << 4 << 2
                                                << std::optional<Fault>() << QString();
        // Five lines: the record, xx, an empty line, the record less its last digit, and the end
        // record. The empty line is no record, so there are four records. The odd digit count of
        // the fourth line is passed over in favour of the first fault.
        QTest::newRow("two faults") << data + "\nxx\n\n" + data.chopped(1) + "\n" + end << 5 << 4
                                    << std::optional<Fault>(Fault::NoColon)
                                    << "line 2: does not start with a colon, so it is not an Intel HEX record";
        QTest::newRow("a fault and no end") << "\n" + data + "0\n" << 2 << 1 << std::optional<Fault>(Fault::OddDigitCount)
                                            << "line 2: an odd number of hex digits (19)";
        // A second end record is a fault that names the first end record's line.
        QTest::newRow("two end records") << end + "\n" + end << 2 << 2 << std::optional<Fault>(Fault::RecordAfterEnd)
                                         << "line 2: a record after the end-of-file record of line 1";
        QTest::newRow("no end") << data + "\n" << 1 << 1 << std::optional<Fault>(Fault::NoEndRecord)
                                << "no end-of-file record (:00000001FF); the file may be cut short";
        // Two empty lines count as lines but hold no record.
        QTest::newRow("nothing") << QByteArray("\r\n\r\n") << 2 << 0 << std::optional<Fault>(Fault::NoRecords)
                                 << "the file is empty: it holds no Intel HEX records";
    }

    void countsAndTheFirstFault()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, lines);
        QFETCH(int, records);
        QFETCH(std::optional<Fault>, fault);
        QFETCH(QString, problem);
        // readText goes on counting lines and records past a fault, keeping only the first
        // problem.
        const TextReading reading = readText(text);
        QCOMPARE(reading.lines, lines);
        QCOMPARE(reading.records, records);
        QCOMPARE(reading.problem.has_value(), fault.has_value());
        if (fault) {
            QCOMPARE(reading.problem->fault, *fault);
            QCOMPARE(reading.problem->text(), problem);
        }
    }

    // Once a file is known to be bad, the reader says so for every line.
    void badStaysBad()
    {
        Reader reader;
        QVERIFY(reader.takeLine(":00000001FF"));
        QVERIFY(reader.takeLine(""));  // empty lines may follow the end record
        QVERIFY(reader.problem() == std::nullopt);
        QVERIFY(!reader.takeLine(":00000001FF"));
        QVERIFY(!reader.takeLine(""));
        QVERIFY(!reader.finish());
        QCOMPARE(reader.problem()->line, 3);
        QCOMPARE(reader.endRecordLine(), 1);
    }
};

QTEST_GUILESS_MAIN(TestIntelHex)
#include "test_intel_hex.moc"
