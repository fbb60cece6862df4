/*
 * Turns the --records text into a StoreLocation. An sqlite: prefix gives a file path. A PostgreSQL
 * URI goes to libpq's parser and is kept as keyword/value pairs, plus a display form with the
 * password masked. defaultStoreLocation gives the per-user SQLite file when no text is named, and
 * parameter() looks up a keyword in the parsed pairs.
 */
#include "records/store_location.h"

#include "platform/one_line.h"

#include <QDir>
#include <QStandardPaths>
#include <QUrl>

#include <libpq-fe.h>

#include <memory>

namespace {

// Deleter so that the array from PQconninfoParse is released with PQconninfoFree on every return
// path.
struct OptionsFreer
{
    void operator()(PQconninfoOption *options) const { PQconninfoFree(options); }
};

} // namespace

QString StoreLocation::parameter(const QString &keyword) const
{
    // Linear search: the first matching pair wins, and a keyword that is not there yields an empty
    // string.
    for (const auto &[key, value] : parameters) {
        if (key == keyword)
            return value;
    }
    return {};
}

std::optional<StoreLocation> readStoreLocation(const QString &text, QString *problem)
{
    StoreLocation location;
    if (text.startsWith(QLatin1String("sqlite:"))) {
        // Skips the seven characters of the prefix: "sqlite:/tmp/r.db" leaves "/tmp/r.db".
        location.path = text.sliced(7);
        if (location.path.isEmpty()) {
            *problem = QStringLiteral("--records %1: name the SQLite file after \"sqlite:\"").arg(text);
            return std::nullopt;
        }
        location.shownName = location.path;
        return location;
    }
    if (!text.startsWith(QLatin1String("postgresql://")) && !text.startsWith(QLatin1String("postgres://"))) {
        *problem = QStringLiteral("--records %1: say sqlite:PATH or a postgresql:// URI").arg(text);
        return std::nullopt;
    }
    // libpq reads the URI as it will when it connects: percent-encoding, a
    // socket folder as the host, query parameters.
    char *error = nullptr;
    const std::unique_ptr<PQconninfoOption, OptionsFreer> options(PQconninfoParse(text.toUtf8().constData(), &error));
    if (!options) {
        // PQfreemem takes the message either way; when libpq gives no message, the failure is
        // reported as out of memory.
        const QString reason = error ? oneLine(QString::fromLocal8Bit(error)) : QStringLiteral("out of memory");
        PQfreemem(error);
        *problem = QStringLiteral("--records: not a PostgreSQL URI libpq can read: %1").arg(reason);
        return std::nullopt;
    }
    location.kind = StoreLocation::Kind::Postgresql;
    // The array ends at an entry with no keyword; options the URI left unset have no value and are
    // skipped.
    for (const PQconninfoOption *option = options.get(); option->keyword; ++option) {
        if (option->val)
            location.parameters.append({QString::fromUtf8(option->keyword), QString::fromUtf8(option->val)});
    }
    QString shown = text;
    const QString password = location.parameter(QStringLiteral("password"));
    // Masks both spellings: for the password "p@ss", first "p%40ss" and then any literal "p@ss"
    // become "***".
    if (!password.isEmpty())
        shown.replace(QUrl::toPercentEncoding(password), "***").replace(password, "***");
    location.shownName = shown;
    return location;
}

StoreLocation defaultStoreLocation()
{
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    // An unset or relative XDG_DATA_HOME falls back to ~/.local/share.
    if (data.isEmpty() || !QDir::isAbsolutePath(data))
        data = QDir::homePath() + QStringLiteral("/.local/share");
    StoreLocation location;
    location.path = data + QStringLiteral("/tarnwick/records.sqlite");
    location.shownName = location.path;
    return location;
}
