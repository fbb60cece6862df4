/*
 * Hands out numbered stores: SQLite paths in a temporary folder, and databases on one PostgreSQL
 * server whose start decides whether those can be had.
 */
#include "support/record_stores.h"

RecordStores::RecordStores(QString prefix)
    : m_prefix(std::move(prefix))
{
}

bool RecordStores::startServer()
{
    if (m_server.start(&m_serverProblem)) {
        m_serverProblem.clear();
        return true;
    }
    // A failed start counts as success only where no PostgreSQL programs are found;
    // m_serverProblem keeps its text, so newStore returns empty for PostgreSQL.
    return PgCluster::programFolder().isEmpty();
}

QString RecordStores::newStore(const QString &kind)
{
    // Counts before naming, so the first store is prefix1; SQLite stores use up numbers too.
    const QString name = m_prefix + QString::number(++m_count);
    if (kind == QLatin1String("sqlite"))
        return QStringLiteral("sqlite:") + m_dir.filePath(name + QStringLiteral("/records.sqlite"));
    if (!m_serverProblem.isEmpty())
        return {};
    return m_server.newDatabase(name);
}
