#include "platform/failure.h"

Failure::Failure(const QString &reason, const QString &hint)
    : std::runtime_error(reason.toStdString())
    , m_hint(hint)
{
}

QString Failure::reason() const
{
    return QString::fromStdString(what());
}

QString Failure::hint() const
{
    return m_hint;
}
