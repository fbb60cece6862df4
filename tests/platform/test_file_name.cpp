// File names as bytes: every name survives the trip into a QString and back,
// byte for byte, and a UTF-8 name is the QString Qt makes of it.

#include "platform/file_name.h"

#include <QFile>
#include <QTest>

class TestFileName : public QObject
{
    Q_OBJECT

private slots:
    // Each row pairs raw bytes with whether Qt's UTF-8 decoding is expected to give the same name;
    // rows marked false hold bytes that are not valid UTF-8, such as a truncated sequence or an
    // overlong form.
    void roundTrip_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("utf8");
        QTest::newRow("ASCII") << QByteArray("/tmp/app.hex") << true;
        QTest::newRow("UTF-8") << QByteArray("/tmp/fl\xc3\xa4sh.hex") << true;
        QTest::newRow("four-byte UTF-8") << QByteArray("\xf0\x9f\x94\xa5.hex") << true;
        QTest::newRow("control characters") << QByteArray("a\x1b[2J\nb\r") << true;
        QTest::newRow("Latin-1") << QByteArray("/tmp/fl\xe4sh.hex") << false;
        QTest::newRow("a byte no text has") << QByteArray("x\xff") << false;
        QTest::newRow("a sequence cut short") << QByteArray("ab\xe2\x82") << false;
        QTest::newRow("an overlong slash") << QByteArray("\xc0\xaf") << false;
        QTest::newRow("a surrogate in UTF-8") << QByteArray("\xed\xb3\xbf") << false;
        QTest::newRow("beyond U+10FFFF") << QByteArray("\xf4\x90\x80\x80") << false;
    }

    void roundTrip()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, utf8);
        // Every row must come back byte for byte through fileNameBytes, whether or not it decodes
        // as UTF-8.
        const QString name = fileNameFromBytes(bytes);
        QCOMPARE(fileNameBytes(name), bytes);
        // For valid UTF-8 the name must match QString::fromUtf8 exactly. Otherwise at least one
        // UTF-16 unit of the name must satisfy isUndecodableByte, which shows the bad bytes were
        // kept in a marked form.
        if (utf8)
            QCOMPARE(name, QString::fromUtf8(bytes));
        else
            QVERIFY(std::any_of(name.cbegin(), name.cend(), [](QChar c) { return isUndecodableByte(c.unicode()); }));
    }
};

QTEST_GUILESS_MAIN(TestFileName)
#include "test_file_name.moc"
