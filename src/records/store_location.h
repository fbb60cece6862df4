#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Where the record store is: an SQLite file for one station, or a
// PostgreSQL database that many stations share.
struct StoreLocation
{
    enum class Kind { Sqlite, Postgresql };
    Kind kind = Kind::Sqlite;
    // Sqlite: the file.
    QString path;
    // Postgresql: the connection's parameters as libpq reads them from the
    // URI (host, port, dbname, user, password and the rest), and the URI
    // with its password hidden, for messages.
    QList<QPair<QString, QString>> parameters;
    QString shownName;

    QString parameter(const QString &keyword) const;
};

// Reads "sqlite:PATH" or a PostgreSQL connection URI ("postgresql://..." or
// "postgres://...", libpq's own reading, a Unix socket folder as a
// percent-encoded host included). Nothing, and why in *problem, for any
// other text.
std::optional<StoreLocation> readStoreLocation(const QString &text, QString *problem);

// The store a station keeps when none is named:
// $XDG_DATA_HOME/tarnwick/records.sqlite (~/.local/share/... without it).
StoreLocation defaultStoreLocation();
