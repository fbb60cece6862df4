/*
 * Checks the console progress line of a download. progressOfFile turns a file's line count and
 * lines done into figures, and formatProgress writes them as bar, counts, percentage, rate and
 * time left. fitProgress drops parts of that text until it fits a terminal width, and
 * PlainProgressSchedule decides when output without a terminal gets a line. The expected strings
 * carry the arithmetic: a 20-place bar, the rate as lines per elapsed second and the time left as
 * remaining lines over that rate.
 */
#include "cli/console/progress_meter.h"

#include <QTest>

class TestProgressMeter : public QObject
{
    Q_OBJECT

private slots:
    void figuresOfFile_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("linesDone");
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("done");
        QTest::newRow("start of 64 lines") << 64 << 0 << 64 << 0;
        QTest::newRow("after the first line") << 64 << 1 << 64 << 1;
        QTest::newRow("after the last line") << 64 << 64 << 64 << 64;
        QTest::newRow("one line") << 1 << 0 << 1 << 0;
        QTest::newRow("empty file") << 0 << 0 << 0 << 0;
        // Done is held at the total: 16 lines done of 11 give 11.
        QTest::newRow("never beyond the total") << 11 << 16 << 11 << 11;
    }

    void figuresOfFile()
    {
        QFETCH(int, lines);
        QFETCH(int, linesDone);
        QFETCH(int, total);
        QFETCH(int, done);
        const ProgressFigures figures = progressOfFile(lines, linesDone, 1500);
        QCOMPARE(figures.total, total);
        QCOMPARE(figures.done, done);
        QCOMPARE(figures.elapsedMs, 1500);
    }

    void format_data()
    {
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("done");
        QTest::addColumn<qint64>("elapsedMs");
        QTest::addColumn<QString>("expected");
        QTest::newRow("nothing sent yet")
            << 64 << 0 << qint64(0)
            << "FLASH [--------------------] 0/64 lines, 64 remaining, 0%, -- lines/s, --:-- left";
        // 16 lines in 0.5 s are 32.0 lines/s, and 48 left at that rate take 1.5 s, shown as 0:02;
        // 16/64 fills 5 of the 20 bar places.
        QTest::newRow("a quarter, 32 lines a second")
            << 64 << 16 << qint64(500)
            << "FLASH [#####---------------] 16/64 lines, 48 remaining, 25%, 32.0 lines/s, 0:02 left";
        // 990 lines at 1.0 lines/s take 990 s, that is 16:30; 1% fills no bar place.
        QTest::newRow("slow, minutes left")
            << 1000 << 10 << qint64(10000)
            << "FLASH [--------------------] 10/1000 lines, 990 remaining, 1%, 1.0 lines/s, 16:30 left";
        // 19,999 s run past an hour, so the time gains an hours field: 5:33:19.
        QTest::newRow("hours left")
            << 20000 << 1 << qint64(1000)
            << "FLASH [--------------------] 1/20000 lines, 19999 remaining, 0%, 1.0 lines/s, 5:33:19 left";
        QTest::newRow("complete")
            << 64 << 64 << qint64(2000)
            << "FLASH [####################] 64/64 lines, 0 remaining, 100%, 32.0 lines/s, 0:00 left";
        // An empty file counts as complete: full bar, 100% and nothing left, with no rate since no
        // time has passed.
        QTest::newRow("empty file") << 0 << 0 << qint64(0)
                                    << "FLASH [####################] 0/0 lines, 0 remaining, 100%, -- lines/s, 0:00 left";
    }

    void format()
    {
        QFETCH(int, total);
        QFETCH(int, done);
        QFETCH(qint64, elapsedMs);
        QFETCH(QString, expected);
        QCOMPARE(formatProgress(QStringLiteral("FLASH"), ProgressFigures{total, done, elapsedMs}), expected);
    }

    // On a terminal the line fits its width, giving up the least it can;
    // "FLASH " is the label as the download shows it.
    void fitsTheTerminal_data()
    {
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("done");
        QTest::addColumn<QString>("expected");
        QTest::newRow("wide: all of it")
            << 120 << 20000 << 1
            << "FLASH  [--------------------] 1/20000 lines, 19999 remaining, 0%, 1.0 lines/s, 5:33:19 left";
        // The full line is 91 columns; without "19999 remaining," it is 74, under 80.
        QTest::newRow("80 columns, large file: no lines remaining")
            << 80 << 20000 << 1 << "FLASH  [--------------------] 1/20000 lines, 0%, 1.0 lines/s, 5:33:19 left";
        QTest::newRow("80 columns, small file: no lines remaining")
            << 80 << 64 << 16 << "FLASH  [#####---------------] 16/64 lines, 25%, 16.0 lines/s, 0:03 left";
        // Here the full line is 85 columns, which fits 86; at 80 the remaining count had to go.
        QTest::newRow("86 columns, small file: all of it")
            << 86 << 64 << 16 << "FLASH  [#####---------------] 16/64 lines, 48 remaining, 25%, 16.0 lines/s, 0:03 left";
        // Without the remaining count, 74 columns are too many for 70; a bar of 10 places brings
        // it to 64.
        QTest::newRow("70 columns: half the bar")
            << 70 << 20000 << 1 << "FLASH  [----------] 1/20000 lines, 0%, 1.0 lines/s, 5:33:19 left";
        // At 55 even the half bar gives 64; without the bar the line is 51.
        QTest::newRow("55 columns: no bar") << 55 << 20000 << 1 << "FLASH  1/20000 lines, 0%, 1.0 lines/s, 5:33:19 left";
        // Dropping the rate takes 51 columns down to 38.
        QTest::newRow("40 columns: no rate") << 40 << 20000 << 1 << "FLASH  1/20000 lines, 0%, 5:33:19 left";
        // Once no part is left to drop, the text is cut: 20 columns remain.
        QTest::newRow("21 columns: cut") << 21 << 20000 << 1 << "FLASH  1/20000 lines";
    }

    void fitsTheTerminal()
    {
        QFETCH(int, columns);
        QFETCH(int, total);
        QFETCH(int, done);
        QFETCH(QString, expected);
        const QString line = fitProgress(QStringLiteral("FLASH "), ProgressFigures{total, done, 1000}, columns);
        QCOMPARE(line, expected);
        // The line stays strictly narrower than the terminal, leaving one column free.
        QVERIFY(line.size() < columns);
    }

    // Plain lines: the first drawing, each further tenth, every ten seconds,
    // and the end; nothing in between.
    void plainLinesAreRationed()
    {
        PlainProgressSchedule schedule;
        // Every call reports a file of 100 lines, so a tenth is 10 lines.
        const auto due = [&](int done, qint64 ms, bool final = false) {
            return schedule.due(ProgressFigures{100, done, ms}, final);
        };
        QVERIFY(due(0, 0));
        QVERIFY(!due(5, 1000));
        QVERIFY(!due(9, 2000));
        // 10 lines cross the first tenth.
        QVERIFY(due(10, 3000));
        QVERIFY(!due(11, 4000));
        QVERIFY(due(12, 13000)); // ten seconds without a line
        QVERIFY(!due(13, 14000));
        // From 12 to 35 both the 20 and the 30 marks are passed, yet only one line is due.
        QVERIFY(due(35, 15000)); // two tenths at once: one line
        QVERIFY(!due(36, 16000));
        // The final call is due although neither a tenth nor ten seconds have passed since the
        // line at 35.
        QVERIFY(due(36, 16500, true));
    }
};

QTEST_GUILESS_MAIN(TestProgressMeter)
#include "test_progress_meter.moc"
