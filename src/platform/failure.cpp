#include "platform/failure.h"

Failure::Failure(const QString &reason, const QString &hint)
    : Failure(Cause::Other, reason, hint)
{
}

Failure::Failure(Cause cause, const QString &reason, const QString &hint)
    : std::runtime_error(reason.toStdString())
    , m_cause(cause)
    , m_reason(reason)
    , m_hint(hint)
{
}

QString Failure::reason() const
{
    // Kept as given: what() is UTF-8, which has no room for the byte of a
    // file name that is not UTF-8 (see file_name.h).
    return m_reason;
}

QString Failure::hint() const
{
    return m_hint;
}

QString Failure::detail() const
{
    return m_hint.isEmpty() ? m_reason : m_reason + QStringLiteral("\n\n") + m_hint;
}

Failure::Cause Failure::cause() const
{
    return m_cause;
}
