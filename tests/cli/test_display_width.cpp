// Columns on a terminal, for the lines that must fit it and the columns of
// the table of boards.

#include "cli/console/display_width.h"

#include <QTest>

class TestDisplayWidth : public QObject
{
    Q_OBJECT

private slots:
    void widths_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        QTest::newRow("ASCII") << "/dev/ttyUSB0" << 12;
        QTest::newRow("Latin-1 letter, one code unit") << QString::fromUtf8("/dev/tty\u00dcSB0") << 12;
        // The combining mark adds a code unit but no column, so the 13 code units of this name
        // measure 12, like the plain name above.
        QTest::newRow("combining mark takes no column") << QString::fromUtf8("/dev/ttyU\u0308SB0") << 12;
        // Five columns for "/dev/" and two for each of the two wide characters make 9.
        QTest::newRow("CJK takes two") << QString::fromUtf8("/dev/\u4e32\u53e3") << 9;
        // A single code point above U+FFFF takes two UTF-16 code units, yet it counts once, as two
        // columns.
        QTest::newRow("beyond 16 bits") << QString::fromUtf8("\U0001F50C") << 2;
        QTest::newRow("empty") << "" << 0;
    }

    void widths()
    {
        QFETCH(QString, text);
        QFETCH(int, width);
        QCOMPARE(displayWidth(text), width);
        // Padding to 20 brings narrower text to exactly 20 columns and leaves wider text as wide
        // as it was, never shortened.
        QCOMPARE(displayWidth(padToWidth(text, 20)), qMax(20, width));
    }

    void shortened_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("elided");
        QTest::addColumn<QString>("cut");
        QTest::newRow("fits: unchanged") << "/dev/ttyUSB0" << 12 << "/dev/ttyUSB0" << "/dev/ttyUSB0";
        // At 30 columns, eliding keeps the first 14 columns, three dots and the last 13 columns
        // (14 + 3 + 13 = 30); cutting keeps the first 30.
        QTest::newRow("a by-id name")
            << "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0" << 30
            << "/dev/serial/by...BI-if00-port0" << "/dev/serial/by-id/usb-FTDI_FT2";
        // Each character is two columns wide: the elided form is 2 + 3 + 2 = 7, and the cut stops
        // at three characters, 6 columns, because a fourth would make 8.
        QTest::newRow("a wide character is not split")
            << QString::fromUtf8("\u4e32\u4e32\u4e32\u4e32\u4e32") << 7 << QString::fromUtf8("\u4e32...\u4e32")
            << QString::fromUtf8("\u4e32\u4e32\u4e32");
        // With fewer than the three columns the dots need, eliding gives the same text as cutting.
        QTest::newRow("no room for the dots") << "abcdef" << 2 << "ab" << "ab";
    }

    void shortened()
    {
        QFETCH(QString, text);
        QFETCH(int, width);
        QFETCH(QString, elided);
        QFETCH(QString, cut);
        QCOMPARE(elideToWidth(text, width), elided);
        QCOMPARE(cutToWidth(text, width), cut);
        QVERIFY(displayWidth(elideToWidth(text, width)) <= width);
    }
};

QTEST_GUILESS_MAIN(TestDisplayWidth)
#include "test_display_width.moc"
