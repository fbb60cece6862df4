#pragma once

#include "support/pg_cluster.h"

#include <QString>
#include <QTemporaryDir>

// The record stores of a test program: new SQLite files in a folder of their
// own, and new databases on a throwaway PostgreSQL server started for the
// program. Where PostgreSQL is not installed its cases are skipped; where it
// is installed and will not start, the test fails.
class RecordStores
{
public:
    // Stores are named prefix1, prefix2, ... in the order they are made.
    explicit RecordStores(QString prefix);

    // Starts the server: false, with why in serverProblem(), only when
    // PostgreSQL is installed and would not start.
    bool startServer();
    // A new, empty store of this kind ("sqlite" or "postgresql") as
    // --records takes it; empty when no PostgreSQL server can be had.
    QString newStore(const QString &kind);

    // Why no PostgreSQL store can be had; empty while one can.
    QString serverProblem() const { return m_serverProblem; }
    PgCluster &server() { return m_server; }
    // How many stores have been made.
    int count() const { return m_count; }

private:
    QString m_prefix;
    QTemporaryDir m_dir;
    PgCluster m_server;
    QString m_serverProblem = QStringLiteral("not started");
    int m_count = 0;
};
