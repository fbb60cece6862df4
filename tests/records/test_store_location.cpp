// Where a record store is, as --records names it: an SQLite file, or a
// PostgreSQL URI as libpq reads it.

#include "records/store_location.h"

#include <QTest>

class TestStoreLocation : public QObject
{
    Q_OBJECT

private slots:
    void read_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");  // kind, then the parameters read; or "problem: ..."
        QTest::newRow("SQLite file") << "sqlite:/var/lib/line/records.sqlite" << "sqlite /var/lib/line/records.sqlite";
        QTest::newRow("SQLite, relative") << "sqlite:records.db" << "sqlite records.db";
        QTest::newRow("server and database")
            << "postgresql://line@db.example:5433/boards" << "postgresql host=db.example port=5433 dbname=boards user=line";
        QTest::newRow("socket folder as a percent-encoded host")
            << "postgresql://%2Fvar%2Frun%2Fpostgresql/boards" << "postgresql host=/var/run/postgresql dbname=boards";
        QTest::newRow("socket folder as a parameter, short scheme")
            << "postgres:///boards?host=/tmp/pg&connect_timeout=3"
            << "postgresql host=/tmp/pg dbname=boards connect_timeout=3";
        QTest::newRow("SQLite without a file") << "sqlite:" << "problem: --records sqlite:: name the SQLite file after \"sqlite:\"";
        QTest::newRow("another database") << "mysql://db/boards"
                                          << "problem: --records mysql://db/boards: say sqlite:PATH or a postgresql:// URI";
        QTest::newRow("a URI libpq refuses") << "postgresql://db/boards?nosuchoption=1"
                                            << "problem: --records: not a PostgreSQL URI libpq can read: "
                                               "invalid URI query parameter: \"nosuchoption\"";
    }
    void read()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QString problem;
        const std::optional<StoreLocation> location = readStoreLocation(text, &problem);
        if (expected.startsWith(QLatin1String("problem: "))) {
            QVERIFY(!location);
            QCOMPARE(problem, expected.sliced(9));
            return;
        }
        QVERIFY2(location, qPrintable(problem));
        QString read = location->kind == StoreLocation::Kind::Sqlite ? QStringLiteral("sqlite ") + location->path
                                                                     : QStringLiteral("postgresql");
        for (const char *keyword : {"host", "port", "dbname", "user", "connect_timeout"}) {
            const QString value = location->parameter(QLatin1String(keyword));
            if (!value.isEmpty())
                read += QStringLiteral(" %1=%2").arg(QLatin1String(keyword), value);
        }
        QCOMPARE(read, expected);
    }

    // A password never shows in what the program says of the store.
    void passwordHidden()
    {
        QString problem;
        const std::optional<StoreLocation> location =
            readStoreLocation(QStringLiteral("postgresql://line:s%40cret@db/boards"), &problem);
        QVERIFY(location);
        QCOMPARE(location->parameter(QStringLiteral("password")), QStringLiteral("s@cret"));
        QVERIFY2(!location->shownName.contains(QLatin1String("cret")), qPrintable(location->shownName));
        QCOMPARE(location->shownName, QStringLiteral("postgresql://line:***@db/boards"));
    }

    void defaultInTheDataFolder()
    {
        qputenv("XDG_DATA_HOME", "/srv/data");
        QCOMPARE(defaultStoreLocation().path, QStringLiteral("/srv/data/tarnwick/records.sqlite"));
        qputenv("XDG_DATA_HOME", "relative/ignored");
        QVERIFY(defaultStoreLocation().path.endsWith(QLatin1String("/.local/share/tarnwick/records.sqlite")));
    }
};

QTEST_GUILESS_MAIN(TestStoreLocation)
#include "test_store_location.moc"
