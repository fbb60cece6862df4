#pragma once

#include "download/download_observer.h"

#include <QByteArray>
#include <optional>

// The five answers a bootloader gives to lines, as the bytes of their fields.
// Copied once when a file's lines start, so that editing a field while the
// file is sent does not affect it.
struct AnswerTokens
{
    QByteArray checksumError, pageError, lineComplete, fileCompleteErrors, fileCompleteOk;
};

// A reply to one line, judged once against the answer tokens. A reply may hold
// several of them (two answers in one read, or an empty field, which every
// non-empty reply contains); each decision below looks at the ones it needs.
class LineReply
{
public:
    static LineReply judge(const QByteArray &reply, const AnswerTokens &tokens);

    // Any answer at all: the wait for this line's answer is over.
    bool heard() const { return m_checksumError || accepted(); }
    // The bootloader took the line, or will never take it (a page error):
    // sending it again is no use.
    bool accepted() const { return m_pageError || m_lineComplete || m_fileCompleteErrors || m_fileCompleteOk; }
    // The strongest answer in the reply, for the record.
    LineAnswer answer() const;
    // What to ask the user about this line, if anything. A missing answer is
    // asked about only of a bootloader that answers every line.
    std::optional<LineQuestion> question(bool answersEveryLine) const;

private:
    bool m_checksumError = false;
    bool m_pageError = false;
    bool m_lineComplete = false;
    bool m_fileCompleteErrors = false;
    bool m_fileCompleteOk = false;
};

// The bootloader's answer at the end of a file; the OK answer wins when both
// came.
enum class EndAnswer { Ok, Errors, None };
EndAnswer judgeEndAnswer(const QByteArray &reply, const AnswerTokens &tokens);
