// What a station shows of its boards: the events a board reports on its
// pipe, read back as sent, and the table of outcomes, aligned whatever the
// ports are called.

#include "station/board_events.h"
#include "station/board_report.h"
#include "cli/station/board_table.h"
#include "cli/console/display_width.h"

#include <QTemporaryFile>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

// Registering the enum lets the data table carry a BoardEvent::Kind column; addColumn and QFETCH
// need a known metatype for it.
Q_DECLARE_METATYPE(BoardEvent::Kind)

class TestBoardLines : public QObject
{
    Q_OBJECT

private slots:
    // One row for each event kind. The last row's text holds a line break and a quote, which the
    // encoding has to carry while the whole event stays on a single line.
    void eventsRoundTrip_data()
    {
        QTest::addColumn<BoardEvent::Kind>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("done");
        QTest::addColumn<int>("lines");
        QTest::addColumn<qint64>("ms");
        using K = BoardEvent::Kind;
        QTest::newRow("status") << K::Status << "Requesting Ack from target bootloader" << 0 << 0 << qint64(0);
        QTest::newRow("file") << K::File << "FLASH " << 0 << 301 << qint64(0);
        QTest::newRow("progress") << K::Progress << "" << 16 << 301 << qint64(1500);
        QTest::newRow("a line to keep, with a line break and a quote")
            << K::Line << "tarnwick-cli: \"a\"\nb" << 0 << 0 << qint64(0);
    }

    void eventsRoundTrip()
    {
        QFETCH(BoardEvent::Kind, kind);
        QFETCH(QString, text);
        QFETCH(int, done);
        QFETCH(int, lines);
        QFETCH(qint64, ms);
        // ProgressFigures takes total, done and elapsed time in that order, so the row's lines
        // column comes back as figures.total.
        const BoardEvent sent{kind, text, ProgressFigures{lines, done, ms}};
        const QByteArray line = boardEventLine(sent);
        QVERIFY(line.endsWith('\n'));
        QCOMPARE(line.count('\n'), 1);
        // The trailing newline is chopped off before reading, as a reader that splits the pipe's
        // bytes on '\n' would hand the line over.
        const std::optional<BoardEvent> read = boardEventFromLine(line.chopped(1));
        QVERIFY(read);
        QCOMPARE(read->kind, kind);
        QCOMPARE(read->text, text);
        QCOMPARE(read->figures.done, done);
        QCOMPARE(read->figures.total, lines);
        QCOMPARE(read->figures.elapsedMs, ms);
    }

    // Each line here must give no event: plain program output, a JSON object of another kind, and
    // an object whose event name is not one of the kinds.
    void notAnEvent_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("text") << QByteArray("Flash File successfully downloaded.");
        QTest::newRow("another object") << QByteArray(R"({"exit_status":0})");
        QTest::newRow("an unknown event") << QByteArray(R"({"event":"later"})");
    }

    void notAnEvent()
    {
        QFETCH(QByteArray, line);
        QVERIFY(!boardEventFromLine(line));
    }

    // A board reports only on the pipe its station named: a variable left
    // in a user's environment that names a file, or nothing
    // open sends nothing anywhere.
    void reportsOnlyOnAPipe()
    {
        int fds[2];
        // A non-blocking read end lets the read below return at once instead of hanging the test
        // if nothing was written.
        QVERIFY(::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0);
        QTemporaryFile file;
        QVERIFY(file.open());
        const auto reportTo = [](const QByteArray &value) {
            qputenv(BoardReportVariable, value);
            const bool active = BoardReport().active();
            qunsetenv(BoardReportVariable);
            return active;
        };
        // A regular file's descriptor, 999, -1 and a non-number all leave the report inactive.
        QVERIFY(!reportTo(QByteArray::number(file.handle())));
        QVERIFY(!reportTo("999"));
        QVERIFY(!reportTo("-1"));
        QVERIFY(!reportTo("x"));

        qputenv(BoardReportVariable, QByteArray::number(fds[1]));
        BoardReport report;
        qunsetenv(BoardReportVariable);
        QVERIFY(report.active());
        report.statusChanged(StatusKind::RequestingAck, QStringLiteral("Requesting Ack from target bootloader"));
        report.keepLine(QStringLiteral("tarnwick-cli: the end"));
        char buffer[512];
        // Both events are written before this single read, and together they fit in 512 bytes.
        // Splitting on '\n' gives three pieces, the last one empty after the final newline.
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        QVERIFY(n > 0);
        const QList<QByteArray> lines = QByteArray(buffer, int(n)).split('\n');
        QCOMPARE(lines.size(), 3);
        QCOMPARE(boardEventFromLine(lines.at(0))->text, QStringLiteral("Requesting Ack from target bootloader"));
        QCOMPARE(boardEventFromLine(lines.at(1))->kind, BoardEvent::Kind::Line);
        ::close(fds[0]);
        ::close(fds[1]);
    }

    // Every column starts at the same place on the terminal in every row.
    void tableAligned_data()
    {
        // A columns value of 0 means there is no terminal width, so names stay whole. A value of
        // 80 means the table must fit within it.
        QTest::addColumn<QStringList>("ports");
        QTest::addColumn<int>("columns");
        QTest::newRow("short names") << QStringList{"/dev/pts/7", "/dev/pts/10"} << 0;
        QTest::newRow("a control character, shown escaped") << QStringList{"/dev/a\tb", "/dev/pts/3"} << 0;
        // The precomposed Ü and the U followed by a combining diaeresis show at the same width but
        // differ in QString size. This is why alignment is measured with displayWidth.
        QTest::newRow("letters beyond ASCII, one decomposed")
            << QStringList{QString::fromUtf8("/dev/tty\u00dcSB0"), QString::fromUtf8("/dev/ttyU\u0308SB1")} << 0;
        QTest::newRow("wide characters") << QStringList{QString::fromUtf8("/dev/\u4e32\u53e3"), "/dev/x"} << 0;
        QTest::newRow("long by-id names, not a terminal")
            << QStringList{"/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0",
                           "/dev/serial/by-id/usb-1a86_USB_Serial-if00-port0"}
            << 0;
        QTest::newRow("long by-id names, 80 columns")
            << QStringList{"/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0",
                           "/dev/serial/by-id/usb-1a86_USB_Serial-if00-port0"}
            << 80;
    }

    void tableAligned()
    {
        QFETCH(QStringList, ports);
        QFETCH(int, columns);
        QList<BoardRow> rows;
        for (const QString &port : ports)
            rows.append({.port = port, .device = QStringLiteral("/dev/ttyUSB0"), .outcome = "success (0)", .seconds = 1.5});
        // An extra row with a one-character device and a longer outcome and time, so every column
        // has cells of different widths to align.
        rows.append({.port = QStringLiteral("/dev/pts/4"), .device = QStringLiteral("-"), .outcome = "lost (70)",
                     .seconds = 12.25});
        const QStringList table = boardTable(rows, columns);
        QCOMPARE(table.size(), rows.size() + 1);
        // The width of what comes before a column's text, in each line.
        const auto columnAt = [](const QString &line, const QString &text) {
            return displayWidth(line.left(line.indexOf(text)));
        };
        const int device = columnAt(table.at(0), QStringLiteral("device"));
        const int outcome = columnAt(table.at(0), QStringLiteral("outcome"));
        for (qsizetype i = 1; i < table.size(); ++i) {
            QCOMPARE(columnAt(table.at(i), rows.at(i - 1).device), device);
            QCOMPARE(columnAt(table.at(i), rows.at(i - 1).outcome), outcome);
            // Every row must also match the header's total width, so the padding after the last
            // column counts too.
            QCOMPARE(displayWidth(table.at(i)), displayWidth(table.at(0)));
        }
        // With a width, the header must fit inside it. Without one, the first row starts with the
        // whole port name, with a tab shown as the two characters backslash and t.
        if (columns > 0)
            QVERIFY2(displayWidth(table.at(0)) < columns, qPrintable(table.join(u'\n')));
        else
            QVERIFY(table.at(1).startsWith(ports.at(0).contains(u'\t') ? QStringLiteral("/dev/a\\tb") : ports.at(0)));
    }

    // A board's line: the port padded to the widest, or shortened in its
    // middle to half the terminal.
    void boardLines()
    {
        const QStringList ports{"/dev/pts/7", "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"};
        // With no terminal width, the label width is the longest port's length, 62 characters. The
        // 10-character port gets 52 spaces, then two spaces before the text.
        QCOMPARE(boardLine(ports.at(0), boardLabelWidth(ports, 0), QStringLiteral("starting")),
                 QStringLiteral("/dev/pts/7") + QString(ports.at(1).size() - 10, u' ') + QStringLiteral("  starting"));
        const int width = boardLabelWidth(ports, 80);
        QCOMPARE(width, 40);
        // At 80 columns the label takes half, 40 characters: the first 19 of the name, "...", and
        // the last 18.
        QCOMPARE(boardLine(ports.at(1), width, QStringLiteral("starting")),
                 QStringLiteral("/dev/serial/by-id/u...50285BI-if00-port0  starting"));
    }
};

QTEST_GUILESS_MAIN(TestBoardLines)
#include "test_board_lines.moc"
