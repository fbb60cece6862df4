// The record store on a real SQLite file and a real PostgreSQL server (a
// throwaway cluster the test starts): serial numbers taken by many
// connections at once, each given once; boards' records as written; the
// tables' version; where a store is.

#include "platform/failure.h"
#include "records/record_store.h"
#include "records/store_location.h"
#include "records/unstored_records.h"
#include "support/record_stores.h"

#include <QFile>
#include <QMutex>
#include <QSet>
#include <QSqlQuery>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QUrl>

#include <functional>

namespace {

StoreLocation locationOf(const QString &text)
{
    QString problem;
    const std::optional<StoreLocation> location = readStoreLocation(text, &problem);
    if (!location)
        qFatal("%s", qPrintable(problem));
    return *location;
}

BoardRecord boardRecord(const QString &outcome, std::optional<qint64> number)
{
    BoardRecord record;
    record.time = QDateTime(QDate(2026, 12, 13), QTime(10, 20, 30, 400), Qt::UTC);
    record.station = QStringLiteral("line-2");
    record.operatorName = QStringLiteral("Ana");
    record.programVersion = QStringLiteral("2.0.1");
    record.port = QStringLiteral("usb:0403:6001");
    record.device = QStringLiteral("/dev/ttyUSB0");
    record.adapterSerial = QStringLiteral("A10KX3");
    record.bootloaderText = QStringLiteral("Tarnwick AVR 1.3");
    record.bootloaderVersion = QStringLiteral("1.3");
    record.files = {{QStringLiteral("eeprom"), QStringLiteral("data.eep"), QString(64, u'a'), 3, 3, 0},
                    {QStringLiteral("flash"), QStringLiteral("app.hex"), QString(64, u'b'), 120, 119, 2}};
    record.outcome = outcome;
    if (outcome != QLatin1String("success"))
        record.reason = QStringLiteral("Flash write error on line 12");
    record.exitStatus = outcome == QLatin1String("success") ? 0 : 5;
    record.serialNumber = number;
    record.seconds = 3.25;
    return record;
}

// Runs a store operation; what failed, or empty.
QString failureOf(const std::function<void()> &operation)
{
    try {
        operation();
    } catch (const Failure &failure) {
        return failure.reason();
    }
    return {};
}

} // namespace

class TestRecordStore : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    RecordStores m_stores{QStringLiteral("store")};
    PgCluster &m_server = m_stores.server();

    // A new, empty store of the row's kind (init() skips PostgreSQL's rows
    // when no server can be had).
    QString newStore()
    {
        QFETCH_GLOBAL(QString, kind);
        return m_stores.newStore(kind);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Records kept for a store that does not answer go here.
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("data"))));
        // Only where the server's programs are absent are its rows skipped.
        QVERIFY2(m_stores.startServer(), qPrintable(m_stores.serverProblem()));
    }

    void initTestCase_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("SQLite") << "sqlite";
        QTest::newRow("PostgreSQL") << "postgresql";
    }

    void init()
    {
        QFETCH_GLOBAL(QString, kind);
        if (kind == QLatin1String("postgresql") && !m_stores.serverProblem().isEmpty())
            QSKIP(qPrintable(QStringLiteral("no PostgreSQL server: ") + m_stores.serverProblem()));
    }

    // Four connections, each in a thread of its own, take 50 numbers each
    // at once: 200 numbers, every one given once, from the start on. Each
    // connection is one port taking a number for board after board without
    // writing their records: its last number is taken, the others spent.
    void numbersTakenAtOnceAreDistinct()
    {
        const StoreLocation location = locationOf(newStore());
        {
            RecordStore first(location);
            const QString failed = failureOf([&] { first.open(); });
            QVERIFY2(failed.isEmpty(), qPrintable(failed));
        }
        constexpr int Threads = 4;
        constexpr int Each = 50;
        QList<QList<qint64>> taken(Threads);
        QStringList problems;
        QMutex problemsLock;
        QList<QThread *> threads;
        for (int t = 0; t < Threads; ++t) {
            threads << QThread::create([&, t] {
                try {
                    RecordStore store(location);
                    store.open();
                    for (int i = 0; i < Each; ++i)
                        taken[t] << store.takeSerialNumber({QStringLiteral("line-1"), QString::number(t)}, 1000);
                } catch (const Failure &failure) {
                    const QMutexLocker locker(&problemsLock);
                    problems << failure.reason();
                }
            });
            threads.last()->start();
        }
        for (QThread *thread : threads) {
            QVERIFY(thread->wait(120000));
            delete thread;
        }
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
        QSet<qint64> all;
        for (const QList<qint64> &numbers : taken) {
            QCOMPARE(numbers.size(), Each);
            // One connection's numbers rise.
            QVERIFY(std::is_sorted(numbers.cbegin(), numbers.cend()));
            for (qint64 number : numbers)
                all.insert(number);
        }
        QCOMPARE(all.size(), Threads * Each);
        QCOMPARE(*std::min_element(all.cbegin(), all.cend()), qint64(1000));
        QCOMPARE(*std::max_element(all.cbegin(), all.cend()), qint64(1000 + Threads * Each - 1));
        RecordStore store(location);
        QCOMPARE(failureOf([&] { store.open(); }), QString());
        const NumberAccount account = store.numbers();
        QCOMPARE(account.taken.size(), Threads);
        QCOMPARE(account.spent.size(), Threads * (Each - 1));
        QCOMPARE(account.next, qint64(1000 + Threads * Each));
        for (const QList<qint64> &numbers : taken)
            QVERIFY(account.taken.contains(numbers.constLast()));
    }

    // A number a port still holds as taken when it takes the next one was
    // left by a run that ended without its record: it is spent then, and
    // only that port's.
    void numberLeftTakenIsSpentByItsPort()
    {
        RecordStore store(locationOf(newStore()));
        QCOMPARE(failureOf([&] { store.open(); }), QString());
        const NumberTaker first{QStringLiteral("line-3"), QStringLiteral("/dev/ttyUSB0")};
        const NumberTaker other{QStringLiteral("line-3"), QStringLiteral("/dev/ttyUSB1")};
        const NumberTaker elsewhere{QStringLiteral("line-4"), QStringLiteral("/dev/ttyUSB0")};
        const qint64 killed = store.takeSerialNumber(first);
        const qint64 running = store.takeSerialNumber(other);
        const qint64 remote = store.takeSerialNumber(elsewhere);
        const qint64 next = store.takeSerialNumber(first);
        NumberAccount account = store.numbers();
        QCOMPARE(account.spent, QList<qint64>{killed});
        QCOMPARE(account.taken, (QList<qint64>{running, remote, next}));
        // The board that took it may still end and write its record.
        QCOMPARE(failureOf([&] { store.addBoard(boardRecord(QStringLiteral("success"), killed)); }), QString());
        account = store.numbers();
        QCOMPARE(account.used, QList<qint64>{killed});
        QCOMPARE(account.taken, (QList<qint64>{running, remote, next}));
    }

    // A store that does not answer fails the statement within its bound,
    // saying so, and is used again once it answers: a PostgreSQL server
    // stopped (SIGSTOP), as a hung machine would be, has its connection
    // dropped and made again; an SQLite file held by another writer is
    // waited for, then refused. The number of the failed take was not given.
    void storeThatDoesNotAnswer()
    {
        QFETCH_GLOBAL(QString, kind);
        const QString text = newStore();
        RecordStore store(locationOf(text));
        QCOMPARE(failureOf([&] { store.open(); }), QString());
        const NumberTaker taker{QStringLiteral("line-1"), QStringLiteral("/dev/ttyUSB0")};
        QCOMPARE(store.takeSerialNumber(taker), 1);
        QSqlDatabase locker;
        if (kind == QLatin1String("postgresql")) {
            m_server.pause();
        } else {
            locker = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("locker"));
            locker.setDatabaseName(text.sliced(7));
            QVERIFY(locker.open());
            QVERIFY(QSqlQuery(locker).exec(QStringLiteral("BEGIN EXCLUSIVE")));
        }
        const QString failure = failureOf([&] { store.takeSerialNumber(taker); });
        if (kind == QLatin1String("postgresql")) {
            m_server.resume();
        } else {
            QSqlQuery(QStringLiteral("ROLLBACK"), locker);
            locker.close();
            locker = QSqlDatabase();
            QSqlDatabase::removeDatabase(QStringLiteral("locker"));
        }
        QVERIFY2(failure.contains(kind == QLatin1String("postgresql") ? QStringLiteral("no answer within 6 s")
                                                                        : QStringLiteral("locked")),
                 qPrintable(failure));
        QCOMPARE(store.takeSerialNumber(taker), 2);
    }

    // The record of a board flashed while its store did not answer waits on
    // this computer, and the store takes it when it is next opened: its
    // number spent with its outcome, never left taken. A record whose commit
    // reached the store all the same is not written twice.
    void unstoredRecordsStoredWhenOpened()
    {
        const StoreLocation location = locationOf(newStore());
        qint64 number = 0;
        {
            RecordStore store(location);
            store.open();
            number = store.takeSerialNumber({QStringLiteral("line-2"), QStringLiteral("usb:0403:6001")});
            store.takeSerialNumber({QStringLiteral("line-2"), QStringLiteral("usb:0403:6002")});
        }
        BoardRecord flashed = boardRecord(QStringLiteral("not_recorded"), number);
        flashed.exitStatus = 10;
        flashed.reason = QStringLiteral("flashed, but the record store did not take its record: no answer");
        BoardRecord stored = boardRecord(QStringLiteral("success"), number + 1);
        stored.port = QStringLiteral("usb:0403:6002");
        {
            RecordStore store(location);
            store.open();
            store.addBoard(stored);
        }
        const UnstoredRecords unstored(location);
        QString error;
        QVERIFY2(unstored.keep(flashed, &error), qPrintable(error));
        QVERIFY2(unstored.keep(stored, &error), qPrintable(error));

        RecordStore store(location);
        QCOMPARE(failureOf([&] { store.open(); }), QString());
        QVERIFY(!QFile::exists(unstored.path()));
        const NumberAccount account = store.numbers();
        QCOMPARE(account.spent, QList<qint64>{number});
        QCOMPARE(account.used, QList<qint64>{number + 1});
        QCOMPARE(account.taken, QList<qint64>());
        const QList<BoardRecord> boards = store.boards();
        QCOMPARE(boards.size(), 2);
        const BoardRecord &late = boards.at(1);
        QCOMPARE(late.outcome, flashed.outcome);
        QCOMPARE(late.reason, flashed.reason);
        QCOMPARE(late.exitStatus, 10);
        QCOMPARE(late.serialNumber, flashed.serialNumber);
        QCOMPARE(late.time, flashed.time);
        QCOMPARE(late.files.size(), flashed.files.size());
        QCOMPARE(late.files.at(1).sha256, flashed.files.at(1).sha256);
        QCOMPARE(late.files.at(1).resends, flashed.files.at(1).resends);
    }

    // A series starts where asked; a later start at or below it changes
    // nothing, one above it moves it on.
    void seriesStartsAndMovesOn()
    {
        RecordStore store(locationOf(newStore()));
        QCOMPARE(failureOf([&] { store.open(); }), QString());
        const NumberTaker taker{QStringLiteral("line-1"), QStringLiteral("a")};
        QCOMPARE(store.takeSerialNumber(taker), qint64(1));
        QCOMPARE(store.takeSerialNumber(taker, 1), qint64(2));
        QCOMPARE(store.takeSerialNumber(taker, 500), qint64(500));
        QCOMPARE(store.takeSerialNumber(taker, 400), qint64(501));
        QCOMPARE(store.takeSerialNumber(taker), qint64(502));
    }

    // A board's record comes back as written; its number is used when the
    // board succeeded and spent otherwise.
    void boardRecordsAsWritten()
    {
        RecordStore store(locationOf(newStore()));
        QCOMPARE(failureOf([&] { store.open(); }), QString());
        const NumberTaker taker{QStringLiteral("line-2"), QStringLiteral("usb:0403:6001")};
        const qint64 good = store.takeSerialNumber(taker, 7000);
        const qint64 bad = store.takeSerialNumber(taker);
        const qint64 lost = store.takeSerialNumber(taker);
        const QList<BoardRecord> written{boardRecord(QStringLiteral("success"), good),
                                         boardRecord(QStringLiteral("page_error"), bad),
                                         boardRecord(QStringLiteral("port_error"), std::nullopt)};
        for (const BoardRecord &record : written)
            QCOMPARE(failureOf([&] { store.addBoard(record); }), QString());

        const QList<BoardRecord> read = store.boards();
        QCOMPARE(read.size(), written.size());
        for (int i = 0; i < read.size(); ++i) {
            const BoardRecord &a = read.at(i);
            const BoardRecord &b = written.at(i);
            QCOMPARE(a.time, b.time);
            QCOMPARE(a.station, b.station);
            QCOMPARE(a.operatorName, b.operatorName);
            QCOMPARE(a.programVersion, b.programVersion);
            QCOMPARE(a.port, b.port);
            QCOMPARE(a.device, b.device);
            QCOMPARE(a.adapterSerial, b.adapterSerial);
            QCOMPARE(a.bootloaderText, b.bootloaderText);
            QCOMPARE(a.bootloaderVersion, b.bootloaderVersion);
            QCOMPARE(a.outcome, b.outcome);
            QCOMPARE(a.reason, b.reason);
            QCOMPARE(a.exitStatus, b.exitStatus);
            QCOMPARE(a.serialNumber, b.serialNumber);
            QCOMPARE(a.seconds, b.seconds);
            QCOMPARE(a.files.size(), b.files.size());
            for (int f = 0; f < a.files.size(); ++f) {
                QCOMPARE(a.files.at(f).memory, b.files.at(f).memory);
                QCOMPARE(a.files.at(f).path, b.files.at(f).path);
                QCOMPARE(a.files.at(f).sha256, b.files.at(f).sha256);
                QCOMPARE(a.files.at(f).lines, b.files.at(f).lines);
                QCOMPARE(a.files.at(f).linesSent, b.files.at(f).linesSent);
                QCOMPARE(a.files.at(f).resends, b.files.at(f).resends);
            }
        }
        const NumberAccount account = store.numbers();
        QCOMPARE(account.used, QList<qint64>{good});
        QCOMPARE(account.spent, QList<qint64>{bad});
        QCOMPARE(account.taken, QList<qint64>{lost});
    }

    // The history picks boards by time, firmware (a prefix of a file's
    // SHA-256, either case) and serial number.
    void historyFiltered_data()
    {
        QTest::addColumn<QString>("since");  // ISO 8601, or empty
        QTest::addColumn<QString>("firmware");
        QTest::addColumn<qint64>("serial");  // -1: any
        QTest::addColumn<QList<int>>("boards");  // which of the five, in order
        QTest::newRow("all") << "" << "" << qint64(-1) << QList<int>{0, 1, 2, 3, 4};
        QTest::newRow("since Tuesday noon") << "2026-12-08T12:00:00Z" << "" << qint64(-1) << QList<int>{2, 3, 4};
        QTest::newRow("since, in another zone") << "2026-12-08T13:00:00+01:00" << "" << qint64(-1) << QList<int>{2, 3, 4};
        QTest::newRow("firmware prefix") << "" << "C0FF" << qint64(-1) << QList<int>{1, 3};
        QTest::newRow("EEPROM file's hash") << "" << "eeee" << qint64(-1) << QList<int>{0, 1, 2, 3, 4};
        QTest::newRow("firmware and time") << "2026-12-08T12:00:00Z" << "c0ff" << qint64(-1) << QList<int>{3};
        QTest::newRow("serial number") << "" << "" << qint64(502) << QList<int>{2};
        QTest::newRow("nothing") << "" << "abc" << qint64(-1) << QList<int>{};
    }
    void historyFiltered()
    {
        QFETCH(QString, since);
        QFETCH(QString, firmware);
        QFETCH(qint64, serial);
        QFETCH(QList<int>, boards);
        RecordStore store(locationOf(newStore()));
        QCOMPARE(failureOf([&] { store.open(); }), QString());
        for (int i = 0; i < 5; ++i) {
            BoardRecord record = boardRecord(QStringLiteral("success"), 500 + i);
            record.time = QDateTime(QDate(2026, 12, 8), QTime(10, 0), Qt::UTC).addSecs(3600 * i);
            record.files = {{QStringLiteral("eeprom"), QStringLiteral("data.eep"), QString(64, u'e'), 2, 2, 0},
                            {QStringLiteral("flash"), QStringLiteral("app.hex"),
                             (i % 2 ? QStringLiteral("c0ffee") : QStringLiteral("decade")) + QString(58, u'0'), 9, 9, 0}};
            QCOMPARE(failureOf([&] { store.addBoard(record); }), QString());
        }
        HistoryFilter filter;
        if (!since.isEmpty())
            filter.since = QDateTime::fromString(since, Qt::ISODate);
        filter.firmwarePrefix = firmware;
        if (serial >= 0)
            filter.serialNumber = serial;
        QList<int> found;
        for (const BoardRecord &record : store.boards(filter))
            found << int(*record.serialNumber - 500);
        QCOMPARE(found, boards);
    }

    // A server that is not there: the driver's words (libpq's come as two
    // lines, the second indented by a tab) show as one line after the
    // store's name.
    void driverWordsOnOneLine()
    {
        QFETCH_GLOBAL(QString, kind);
        if (kind != QLatin1String("postgresql"))
            QSKIP("PostgreSQL's driver is the one whose words come on several lines");
        QTemporaryDir noServer;
        QVERIFY(noServer.isValid());
        const StoreLocation location = locationOf(
            QStringLiteral("postgresql://%1/boards").arg(QString::fromLatin1(QUrl::toPercentEncoding(noServer.path()))));
        RecordStore store(location);
        const QString reason = failureOf([&] { store.open(); });
        QVERIFY2(reason.startsWith(QStringLiteral("record store %1: cannot connect: ").arg(location.shownName)),
                 qPrintable(reason));
        QVERIFY2(reason.contains(QLatin1String("No such file or directory Is the server running")), qPrintable(reason));
        for (const QChar c : {u'\n', u'\r', u'\t'})
            QVERIFY2(!reason.contains(c), qPrintable(reason));
        QCOMPARE(reason, reason.trimmed());
        QVERIFY2(!reason.contains(QLatin1String("  ")), qPrintable(reason));
    }

    // Tables written by a newer program are refused, the store named.
    void newerTablesRefused()
    {
        const StoreLocation location = locationOf(newStore());
        {
            RecordStore store(location);
            QCOMPARE(failureOf([&] {
                         store.open();
                         store.takeSerialNumber({QStringLiteral("s"), QStringLiteral("p")});
                     }),
                     QString());
        }
        {
            // Written as a newer program would.
            QSqlDatabase db = QSqlDatabase::addDatabase(
                location.kind == StoreLocation::Kind::Sqlite ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL"),
                QStringLiteral("newer"));
            if (location.kind == StoreLocation::Kind::Sqlite) {
                db.setDatabaseName(location.path);
            } else {
                db.setHostName(location.parameter(QStringLiteral("host")));
                db.setPort(location.parameter(QStringLiteral("port")).toInt());
                db.setDatabaseName(location.parameter(QStringLiteral("dbname")));
                db.setUserName(location.parameter(QStringLiteral("user")));
            }
            QVERIFY(db.open());
            QSqlQuery(QStringLiteral("UPDATE tarnwick_schema SET version = 2"), db);
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("newer"));
        RecordStore store(location);
        try {
            store.open();
            QFAIL("a store of a newer version was opened");
        } catch (const Failure &failure) {
            QCOMPARE(failure.reason(), QStringLiteral("record store %1: cannot use its tables: they are of version 2, "
                                                      "written by a newer Tarnwick; this one knows version 1")
                                           .arg(location.shownName));
        }
    }
};

QTEST_GUILESS_MAIN(TestRecordStore)
#include "test_record_store.moc"
