// A reply to a line is judged once; the wait, the resend and the question
// each take what they need from that one judgement.

#include "download/line_reply.h"

#include <QTest>
#include <optional>

// Registering these types lets them serve as QTest data columns and be read back with QFETCH in
// judge().
Q_DECLARE_METATYPE(LineAnswer)
Q_DECLARE_METATYPE(std::optional<LineQuestion>)

namespace {

// Going by the rows below, '-' is a checksum error, '%' a page error, '~' line complete, '#' an
// end answer with errors and '@' an end answer that is OK.
AnswerTokens defaultTokens()
{
    return {"-", "%", "~", "#", "@"};
}

} // namespace

class TestLineReply : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives a reply and the line-complete field, then what the one judgement must report:
    // heard, accepted, the answer, and the question put with a new bootloader and with an old one.
    void judge_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QByteArray>("lineCompleteToken");
        QTest::addColumn<bool>("heard");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<LineAnswer>("answer");
        // The two question columns differ only on silence or noise: there the new bootloader gets
        // NoResponse and the old one no question at all.
        QTest::addColumn<std::optional<LineQuestion>>("questionOfNewBootloader");
        QTest::addColumn<std::optional<LineQuestion>>("questionOfOldBootloader");

        const std::optional<LineQuestion> none;
        const QByteArray tilde("~");
        QTest::newRow("line complete") << QByteArray("~") << tilde << true << true << LineAnswer::LineComplete
                                       << none << none;
        QTest::newRow("nothing") << QByteArray() << tilde << false << false << LineAnswer::None
                                 << std::optional(LineQuestion::NoResponse) << none;
        QTest::newRow("noise only") << QByteArray("xyz") << tilde << false << false << LineAnswer::None
                                    << std::optional(LineQuestion::NoResponse) << none;
        // Not accepted, so the line goes out again; both bootloaders are asked about it.
        QTest::newRow("checksum error: sent again") << QByteArray("-") << tilde << true << false
                                                    << LineAnswer::ChecksumError
                                                    << std::optional(LineQuestion::ChecksumError)
                                                    << std::optional(LineQuestion::ChecksumError);
        // Accepted although asked about, so the line is not resent.
        QTest::newRow("page error: never sent again") << QByteArray("%") << tilde << true << true
                                                      << LineAnswer::PageError
                                                      << std::optional(LineQuestion::PageError)
                                                      << std::optional(LineQuestion::PageError);
        // End answers count as heard and accepted and raise no question.
        QTest::newRow("end answer to a line") << QByteArray("@") << tilde << true << true
                                              << LineAnswer::FileCompleteOk << none << none;
        QTest::newRow("end answer with errors") << QByteArray("#") << tilde << true << true
                                                << LineAnswer::FileCompleteErrors << none << none;
        // Two answers in one read: the checksum error is asked about, and
        // the line is not sent again because it was also answered.
        QTest::newRow("checksum error and line complete")
            << QByteArray("-~") << tilde << true << true << LineAnswer::ChecksumError
            << std::optional(LineQuestion::ChecksumError) << std::optional(LineQuestion::ChecksumError);
        // An empty field is contained in every non-empty reply.
        QTest::newRow("empty line-complete field, any byte")
            << QByteArray("x") << QByteArray() << true << true << LineAnswer::LineComplete << none << none;
        // Containment needs at least one byte, so an empty reply is unheard even with an empty
        // field.
        QTest::newRow("empty line-complete field, no byte")
            << QByteArray() << QByteArray() << false << false << LineAnswer::None
            << std::optional(LineQuestion::NoResponse) << none;
    }

    void judge()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QByteArray, lineCompleteToken);
        QFETCH(bool, heard);
        QFETCH(bool, accepted);
        QFETCH(LineAnswer, answer);
        QFETCH(std::optional<LineQuestion>, questionOfNewBootloader);
        QFETCH(std::optional<LineQuestion>, questionOfOldBootloader);

        AnswerTokens tokens = defaultTokens();
        // Only the line-complete field comes from the row, so the empty-field rows change nothing
        // else.
        tokens.lineComplete = lineCompleteToken;
        const LineReply judged = LineReply::judge(reply, tokens);
        QCOMPARE(judged.heard(), heard);
        QCOMPARE(judged.accepted(), accepted);
        QCOMPARE(judged.answer(), answer);
        // true asks as for the new bootloader, false as for the old one, as the column names say.
        QCOMPARE(judged.question(true), questionOfNewBootloader);
        QCOMPARE(judged.question(false), questionOfOldBootloader);
    }

    // The expected value is held as an int, so EndAnswer needs no metatype registration.
    void endAnswer_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("expected");
        QTest::newRow("OK") << QByteArray("~@") << int(EndAnswer::Ok);
        QTest::newRow("errors") << QByteArray("#") << int(EndAnswer::Errors);
        // With both end tokens in one reply, '@' decides the result wherever '#' stands.
        QTest::newRow("both: OK wins") << QByteArray("#@") << int(EndAnswer::Ok);
        // A line-complete token alone gives no end answer.
        QTest::newRow("none") << QByteArray("~") << int(EndAnswer::None);
    }

    void endAnswer()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, expected);
        QCOMPARE(int(judgeEndAnswer(reply, defaultTokens())), expected);
    }
};

// Runs the tests on a core application without a GUI.
QTEST_GUILESS_MAIN(TestLineReply)
#include "test_line_reply.moc"
