/*
 * Turns the bytes a target sent after one line into a set of flags, one per answer token, and
 * ranks them. judge records every token it finds, and answer and question then read those flags in
 * a fixed order, so a reply that holds several answers still yields a single one.
 */
#include "download/line_reply.h"

#include "download/tokens.h"

LineReply LineReply::judge(const QByteArray &reply, const AnswerTokens &tokens)
{
    LineReply judged;
    judged.m_checksumError = containsToken(reply, tokens.checksumError);
    judged.m_pageError = containsToken(reply, tokens.pageError);
    judged.m_lineComplete = containsToken(reply, tokens.lineComplete);
    judged.m_fileCompleteErrors = containsToken(reply, tokens.fileCompleteErrors);
    judged.m_fileCompleteOk = containsToken(reply, tokens.fileCompleteOk);
    return judged;
}

LineAnswer LineReply::answer() const
{
    // A checksum error is tested first, so a reply that also holds the line-complete token is
    // still recorded as a checksum error.
    if (m_checksumError)
        return LineAnswer::ChecksumError;
    if (m_pageError)
        return LineAnswer::PageError;
    if (m_lineComplete)
        return LineAnswer::LineComplete;
    if (m_fileCompleteErrors)
        return LineAnswer::FileCompleteErrors;
    if (m_fileCompleteOk)
        return LineAnswer::FileCompleteOk;
    return LineAnswer::None;
}

std::optional<LineQuestion> LineReply::question(bool answersEveryLine) const
{
    if (m_checksumError)
        return LineQuestion::ChecksumError;
    if (m_pageError)
        return LineQuestion::PageError;
    // Only reached with no error flag set, so a missing answer is asked about only when no
    // accepting answer came either.
    if (answersEveryLine && !m_lineComplete && !m_fileCompleteErrors && !m_fileCompleteOk)
        return LineQuestion::NoResponse;
    return std::nullopt;
}

EndAnswer judgeEndAnswer(const QByteArray &reply, const AnswerTokens &tokens)
{
    if (containsToken(reply, tokens.fileCompleteOk))
        return EndAnswer::Ok;
    if (containsToken(reply, tokens.fileCompleteErrors))
        return EndAnswer::Errors;
    return EndAnswer::None;
}
