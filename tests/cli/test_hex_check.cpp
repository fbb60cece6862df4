// The check of firmware files before a download: small files, each with one
// thing wrong, and what the check says about it.

#include "cli/run/hex_check.h"
#include "cli/console/status_repeats.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Sound records shared by the rows: Data2 ends in checksum A6, which the checksum row changes, and
// End is the end-of-file record that a sound file must close with.
const QByteArray Data1 = ":10000000000102030405060708090A0B0C0D0E0F78";
const QByteArray Data2 = ":0400100010111213A6";
const QByteArray End = ":00000001FF";

} // namespace

class TestHexCheck : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    // Writes the bytes to a new file in the temporary folder and returns its path; the expected
    // problem texts begin with this path.
    QString write(const QByteArray &bytes)
    {
        // The static counter carries on across calls and rows, so every write gets its own name
        // and no row reads another row's file.
        static int count = 0;
        const QString path = m_dir.filePath(QStringLiteral("f%1.hex").arg(++count));
        QFile file(path);
        // A failed open or a short write stops the whole test run at once, since every later
        // comparison would be about the wrong file.
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

private slots:
    void files_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("records");  // when sound
        QTest::addColumn<QString>("problem"); // after "<path>: "; empty when sound

        // Three sound records with CR LF ends; several rows below build their faults from these
        // pieces.
        const QByteArray ok = Data1 + "\r\n" + Data2 + "\r\n" + End + "\r\n";
        QTest::newRow("sound, CR LF") << ok << 3 << "";
        QTest::newRow("sound, LF, lower-case digits") << Data1.toLower() + "\n" + Data2 + "\n" + End << 3 << "";
        // Empty lines before, between and after the records are skipped and not counted, so two
        // records give 2.
        QTest::newRow("sound, empty lines between") << "\n" + Data1 + "\n\n" + End + "\n\n" << 2 << "";
        QTest::newRow("all record types 00 to 05")
            << ":020000021000EC\n:0400000300003800C1\n:02000004FFFFFC\n:04000005000000CD2A\n" + End << 5 << "";
        // An empty file and a file of only line ends get the same message, with no line number.
        QTest::newRow("empty file") << QByteArray() << 0 << "the file is empty: it holds no Intel HEX records";
        QTest::newRow("only empty lines") << QByteArray("\r\n\n") << 0
                                          << "the file is empty: it holds no Intel HEX records";
        QByteArray badSum = ok;
        badSum.replace("A6\r\n", "A7\r\n");
        QTest::newRow("checksum on line 2") << badSum << 0 << "line 2: checksum A7, should be A6";
        // Without the end record the file is refused even though every line in it is sound.
        QTest::newRow("no end record") << Data1 + "\n" + Data2 + "\n" << 0
                                       << "no end-of-file record (:00000001FF); the file may be cut short";
        QTest::newRow("no colon") << Data1.mid(1) + "\n" + End << 0
                                  << "line 1: does not start with a colon, so it is not an Intel HEX record";
        QTest::newRow("text file") << QByteArray("hello world\n") << 0
                                   << "line 1: does not start with a colon, so it is not an Intel HEX record";
        // The colon is column 1, so the G after ":0400100010111" stands at column 15; a printable
        // wrong character is quoted as it is.
        QTest::newRow("not a hex digit") << Data1 + "\n:0400100010111G13A6\n" + End << 0
                                         << "line 2: 'G' at column 15 is not a hex digit";
        // Data1 is 43 characters long, so the blank after it is column 44; a blank is named by its
        // byte value rather than shown.
        QTest::newRow("trailing blank") << Data1 + " \n" + End << 0 << "line 1: byte 0x20 at column 44 is not a hex digit";
        // The 17 digits after the colon cannot make whole bytes; the message gives their count.
        QTest::newRow("odd digits") << ":0400100010111213A\n" + End << 0 << "line 1: an odd number of hex digits (17)";
        // Six digits make 3 bytes, fewer than the count, two address bytes, type and checksum that
        // any record needs.
        QTest::newRow("too short") << ":0000FF\n" + End << 0
                                   << "line 1: too short for a record (3 bytes; a record has at least 5)";
        // The count byte 05 promises one data byte more than the four the line carries.
        QTest::newRow("count byte says more") << ":0500100010111213A1\n" + End << 0
                                              << "line 1: the count byte says 5 data bytes, the record holds 4";
        // Only types 00 to 05 are taken; 06 fails although its checksum fits.
        QTest::newRow("record type 06") << ":00000006FA\n" + End << 0 << "line 1: record type 06 is not one of 00 to 05";
        // Each type but data has a fixed size; the target refuses any other.
        const auto wrongSize = [](const char *type, const char *what, int size, int holds) {
            return QStringLiteral("line 2: a record of type %1 (%2) must hold %3 data bytes, this one holds %4")
                .arg(QLatin1String(type), QLatin1String(what))
                .arg(size)
                .arg(holds);
        };
        // Each fixed-size type is tried with sizes other than the one the message names: larger,
        // smaller, or none at all.
        QTest::newRow("end record with a data byte")
            << Data1 + "\n:0100000100FE\n" + End << 0 << wrongSize("01", "end of file", 0, 1);
        QTest::newRow("segment address of three bytes")
            << Data1 + "\n:03000002100000EB\n" + End << 0 << wrongSize("02", "extended segment address", 2, 3);
        QTest::newRow("segment address of one byte")
            << Data1 + "\n:0100000210ED\n" + End << 0 << wrongSize("02", "extended segment address", 2, 1);
        QTest::newRow("start segment address of two bytes")
            << Data1 + "\n:020000030000FB\n" + End << 0 << wrongSize("03", "start segment address", 4, 2);
        QTest::newRow("start segment address of five bytes")
            << Data1 + "\n:050000030000380000C0\n" + End << 0 << wrongSize("03", "start segment address", 4, 5);
        QTest::newRow("linear address of three bytes")
            << Data1 + "\n:03000004000001F8\n" + End << 0 << wrongSize("04", "extended linear address", 2, 3);
        QTest::newRow("linear address without data")
            << Data1 + "\n:00000004FC\n" + End << 0 << wrongSize("04", "extended linear address", 2, 0);
        QTest::newRow("start linear address of three bytes")
            << Data1 + "\n:030000050000CD2B\n" + End << 0 << wrongSize("05", "start linear address", 4, 3);
        QTest::newRow("start linear address without data")
            << Data1 + "\n:00000005FB\n" + End << 0 << wrongSize("05", "start linear address", 4, 0);
        // A record after the end record is refused, and the message names both lines.
        QTest::newRow("record after the end") << Data1 + "\n" + End + "\n" + Data2 + "\n" << 0
                                              << "line 3: a record after the end-of-file record of line 2";
        QTest::newRow("binary image") << QByteArray("\x0c\x94\x34\x00\x0c\x94\x3e\x00", 8) << 0
                                      << "line 1: does not start with a colon, so it is not an Intel HEX record";
    }

    void files()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, records);
        QFETCH(QString, problem);
        // Each row writes its own file, so the expected problem is prefixed with that row's path.
        const QString path = write(content);
        const HexCheckResult result = checkHexFile(path);
        if (problem.isEmpty()) {
            // A sound file must report no problem; if it does, its text is printed with the
            // failure.
            QVERIFY2(result.ok(), qPrintable(result.problem));
            QCOMPARE(result.records, records);
        } else {
            // Where a fault is expected only the problem text is compared; the record count is not
            // checked.
            QCOMPARE(result.problem, path + QStringLiteral(": ") + problem);
        }
    }

    // A download counts every line, empty ones too, in a 16-bit number.
    void lineLimit_data()
    {
        QTest::addColumn<int>("dataLines");
        QTest::addColumn<int>("emptyLines");
        QTest::addColumn<bool>("ok");
        // With its end record the first row reaches MaxDownloadLines lines and passes, and the
        // second goes one over; the third holds only 32,001 records, so its 1,000 empty lines are
        // what put it over the bound.
        QTest::newRow("32,767 lines") << MaxDownloadLines - 1 << 0 << true;
        QTest::newRow("32,768 lines") << MaxDownloadLines << 0 << false;
        QTest::newRow("32,000 records and 1,000 empty lines") << 32000 << 1000 << false;
    }

    void lineLimit()
    {
        QFETCH(int, dataLines);
        QFETCH(int, emptyLines);
        QFETCH(bool, ok);
        QByteArray bytes;
        // The empty lines are written before the records, so the file is sound apart from its
        // length.
        for (int i = 0; i < emptyLines; ++i)
            bytes += "\n";
        for (int i = 0; i < dataLines; ++i)
            bytes += Data2 + "\n";
        bytes += End + "\n";
        const QString path = write(bytes);
        const HexCheckResult result = checkHexFile(path);
        if (ok) {
            QVERIFY2(result.ok(), qPrintable(result.problem));
            // The record count includes the end record.
            QCOMPARE(result.records, dataLines + 1);
        } else {
            // The message states the bound and names no line.
            QCOMPARE(result.problem, path + QStringLiteral(": more than 32767 lines; a download can count no more"));
        }
    }

    // A path that does not exist and a path that is a folder both fail with a problem naming that
    // path.
    void unreadableFiles()
    {
        const QString missing = m_dir.filePath(QStringLiteral("missing.hex"));
        QVERIFY(checkHexFile(missing).problem.contains(missing));
        QVERIFY(checkHexFile(m_dir.path()).problem.contains(m_dir.path()));
    }

    // The endless handshake: each text once, then how often it came again.
    void statusRepeats()
    {
        // add takes a text and a time in milliseconds and returns the lines to show now.
        StatusRepeats repeats;
        // A text seen for the first time is shown at once.
        QCOMPARE(repeats.add("A", 0), QStringList{"A"});
        QCOMPARE(repeats.add("B", 1), QStringList{"B"});
        for (int i = 0; i < 100; ++i) {
            // Repeats within the report interval are only counted and show nothing.
            QCOMPARE(repeats.add("A", 2 + i), QStringList());
            QCOMPARE(repeats.add("B", 2 + i), QStringList());
        }
        // This A makes its count 101: 100 in the loop and this one.
        QCOMPARE(repeats.add("A", 200), QStringList());
        // Every few seconds while the repeats go on ...
        QCOMPARE(repeats.add("B", StatusRepeats::ReportEveryMs + 10),
                 (QStringList{"\"A\" again 101 times", "\"B\" again 101 times"}));
        // After a report the counts start afresh, so this A is the only repeat pending when C
        // arrives.
        QCOMPARE(repeats.add("A", StatusRepeats::ReportEveryMs + 20), QStringList());
        // ... and when something new comes.
        QCOMPARE(repeats.add("C", StatusRepeats::ReportEveryMs + 30), (QStringList{"\"A\" again once", "C"}));
        // flush has nothing left: A was reported along with C, and B has had no repeat since the
        // report.
        QCOMPARE(repeats.flush(), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestHexCheck)
#include "test_hex_check.moc"
