#pragma once

#include <QString>
#include <QTemporaryDir>

#include <memory>

// A throwaway PostgreSQL server for a test program: a cluster made in a
// temporary folder, listening on a Unix socket in that folder alone, started
// by the test and stopped (and removed) when the object goes. Run as root,
// the server runs as the system's postgres user, for PostgreSQL refuses to
// run as root.
class PgCluster
{
public:
    PgCluster() = default;
    ~PgCluster();
    PgCluster(const PgCluster &) = delete;
    PgCluster &operator=(const PgCluster &) = delete;

    // Where the server's programs are (the newest installed version); empty
    // when PostgreSQL is not installed.
    static QString programFolder();

    // Makes and starts the cluster. False, and why in *error, when it
    // cannot.
    bool start(QString *error);
    // Stops the server at once; it is started again by start().
    void stop();
    // Freezes the server and every process of it (SIGSTOP), as a hung
    // machine would: connections stay open and nothing answers. resume()
    // lets it go on.
    void pause();
    void resume();

    // A connection URI for the cluster's own database, its socket folder a
    // percent-encoded host.
    QString uri(const QString &database = QStringLiteral("postgres")) const;
    // Makes an empty database of this name and gives its URI; stops the test
    // program when it cannot.
    QString newDatabase(const QString &name) const;
    // Runs SQL through psql; false and what psql said in *error on failure.
    bool runSql(const QString &sql, QString *error) const;

private:
    bool runAsServer(const QString &program, const QStringList &arguments, QString *output) const;
    void signalServer(int number) const;

    std::unique_ptr<QTemporaryDir> m_dir;
    bool m_running = false;
    bool m_paused = false;
};
