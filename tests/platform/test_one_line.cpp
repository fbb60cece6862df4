// Words from elsewhere (the system's, a database driver's) as one line of a
// message: the line ends and tabs they come with go, their words stay.

#include "platform/one_line.h"

#include <QTest>

class TestOneLine : public QObject
{
    Q_OBJECT

private slots:
    // Each row pairs raw text with the single line oneLine should return, and cleaned runs once
    // per row.
    void cleaned_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("line");
        QTest::newRow("one line already") << "Device or resource busy" << "Device or resource busy";
        QTest::newRow("a line end after it") << "Device or resource busy\n" << "Device or resource busy";
        QTest::newRow("CR LF after it, as Windows ends its words") << "Access is denied.\r\n" << "Access is denied.";
        // The newline and tab before the second line become one space, and so does the newline
        // before "QPSQL", so the three lines join with single spaces.
        QTest::newRow("a driver's second line, indented by a tab")
            << "connection to server on socket \"/tmp/pg/.s.PGSQL.5432\" failed: No such file or directory\n"
               "\tIs the server running locally and accepting connections on that socket?\nQPSQL: Unable to connect"
            << "connection to server on socket \"/tmp/pg/.s.PGSQL.5432\" failed: No such file or directory "
               "Is the server running locally and accepting connections on that socket? QPSQL: Unable to connect";
        // A run of line ends, a CR LF and a tab between words becomes one space, not one space per
        // break.
        QTest::newRow("blank lines between") << "first\n\n\r\n\tsecond" << "first second";
        QTest::newRow("spaces at both ends") << "  \t padded \n " << "padded";
        // Text made only of line ends and tabs comes out empty, not as a lone space.
        QTest::newRow("nothing but line ends") << "\r\n\t\n" << "";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("quotes and punctuation kept") << "cannot run \"SELECT 1\": (no) [x]" << "cannot run \"SELECT 1\": (no) [x]";
    }
    void cleaned()
    {
        QFETCH(QString, text);
        QFETCH(QString, line);
        // QFETCH must use the same names and types that addColumn gave the columns in
        // cleaned_data.
        QCOMPARE(oneLine(text), line);
    }
};

QTEST_GUILESS_MAIN(TestOneLine)
#include "test_one_line.moc"
