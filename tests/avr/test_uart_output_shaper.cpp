// The pieces in which tarnwick-avr hands the chip's output to the host.

#include "avr/uart_output_shaper.h"

#include <QTest>

using Piece = UartOutputShaper::Piece;
// Lets QList<qint64> serve as the type of the sentUs and due data columns below.
Q_DECLARE_METATYPE(QList<qint64>)

class TestUartOutputShaper : public QObject
{
    Q_OBJECT

private slots:
    // Bytes sent at 115200 baud (a character every 87 µs); the host gets
    // them in pieces: "pieces" lists each piece's text and "due" when it is
    // handed on.
    void pieces_data()
    {
        // A byteGapUs of -1 has the shaper gather bytes into pieces. With 0 or more, each byte
        // goes alone at whichever is later: its own send time, or that many microseconds after the
        // previous byte went.
        QTest::addColumn<qint64>("byteGapUs");
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<QList<qint64>>("sentUs");
        QTest::addColumn<QByteArrayList>("pieces");
        QTest::addColumn<QList<qint64>>("due");
        const QList<qint64> fiveBackToBack{0, 87, 174, 261, 348};
        // The last byte is sent at 348 µs and the quiet time counts 86 µs a character, so the
        // piece is due at 348 + 4 × 86 = 692 µs.
        QTest::newRow("FIFO: an answer in one piece, after four quiet character times")
            << qint64(-1) << QByteArray("?V1.3") << fiveBackToBack << QByteArrayList{"?V1.3"} << QList<qint64>{348 + 4 * 86};
        QList<qint64> sixteen;
        for (int i = 0; i < 16; ++i)
            sixteen << i * 87;
        // Fourteen bytes fill a piece, which goes at 1131 µs when "n", the fourteenth, is sent,
        // without waiting for quiet. "op" then waits for the quiet after its last byte: 1305 + 344
        // = 1649 µs.
        QTest::newRow("FIFO: fourteen bytes go at once")
            << qint64(-1) << QByteArray("abcdefghijklmnop") << sixteen << QByteArrayList{"abcdefghijklmn", "op"}
            << QList<qint64>{13 * 87, 15 * 87 + 4 * 86};
        // 10 ms of silence is far past the 344 µs quiet time, so each "~" goes alone, 344 µs after
        // it was sent.
        QTest::newRow("FIFO: a pause splits two answers")
            << qint64(-1) << QByteArray("~~") << QList<qint64>{0, 10000} << QByteArrayList{"~", "~"}
            << QList<qint64>{4 * 86, 10000 + 4 * 86};
        QTest::newRow("bytes at the wire's pace") << qint64(0) << QByteArray("?V1.3") << fiveBackToBack
                                                  << QByteArrayList{"?", "V", "1", ".", "3"} << fiveBackToBack;
        QTest::newRow("bytes 2 ms apart") << qint64(2000) << QByteArray("?V1.3") << fiveBackToBack
                                          << QByteArrayList{"?", "V", "1", ".", "3"}
                                          << QList<qint64>{0, 2000, 4000, 6000, 8000};
        // The 87 µs between sends already exceeds the 10 µs gap, so the send times stand.
        QTest::newRow("a gap shorter than the wire's changes nothing")
            << qint64(10) << QByteArray("?V") << QList<qint64>{0, 87} << QByteArrayList{"?", "V"} << QList<qint64>{0, 87};
    }
    void pieces()
    {
        QFETCH(qint64, byteGapUs);
        QFETCH(QByteArray, sent);
        QFETCH(QList<qint64>, sentUs);
        QFETCH(QByteArrayList, pieces);
        QFETCH(QList<qint64>, due);
        UartOutputShaper shaper(115200, byteGapUs);
        for (int i = 0; i < sentUs.size(); ++i)
            shaper.add(sent.at(i), sentUs.at(i));

        QByteArrayList gotPieces;
        QList<qint64> gotDue;
        // Nothing is handed on before it is due.
        for (qint64 now = 0; now <= 20000; now += 1) {
            for (const Piece &piece : shaper.takeDue(now)) {
                QCOMPARE(now, piece.dueUs);
                gotPieces << piece.bytes;
                gotDue << piece.dueUs;
            }
        }
        QCOMPARE(gotPieces, pieces);
        QCOMPARE(gotDue, due);
        // -1 means nothing is left waiting once every piece has been taken.
        QCOMPARE(shaper.nextDueUs(), qint64(-1));
    }
};

QTEST_GUILESS_MAIN(TestUartOutputShaper)
#include "test_uart_output_shaper.moc"
