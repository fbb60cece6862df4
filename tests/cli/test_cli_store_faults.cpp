// The record store failing under a production line, with a real PostgreSQL
// server (stopped with SIGSTOP as a hung machine would be, or shut down) and
// a real SQLite file (locked by another writer): a board that took its number
// always gets its record to --log and --json, with its number and one outcome
// that agrees with the exit status; its number is accounted for once the
// store answers again; a station waits out a store that is gone without
// spending a board on it.

#include "records/record_store.h"
#include "records/store_location.h"
#include "sim/simulator_thread.h"
#include "support/cli_process.h"
#include "support/cli_test_files.h"
#include "support/record_stores.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include <cstdio>

namespace {

// Where each board's number goes.
const QStringList NumberOptions{"--serial-at", "flash:0x10", "--serial-format", "u32le", "--serial-start", "500"};

// The JSON objects of a stream, one a line, that are boards' records.
QList<QJsonObject> recordsIn(const QByteArray &text)
{
    QList<QJsonObject> records;
    for (const QByteArray &line : text.split('\n')) {
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        if (object.contains(QStringLiteral("outcome")))
            records << object;
    }
    return records;
}

// Until a download holds the target's line open and listens: open longer
// than a station's quiet-gap listener ever keeps it (0.2 s and a look).
bool downloadListening(const SimulatorThread &target, int timeoutMs)
{
    QElapsedTimer open;
    return QTest::qWaitFor(
        [&] {
            if (!target.status().hostOpen) {
                open.invalidate();
                return false;
            }
            if (!open.isValid())
                open.start();
            return open.elapsed() >= 800;
        },
        timeoutMs);
}

qsizetype recordsOfPort(const QByteArray &out, const QString &port)
{
    const QList<QJsonObject> records = recordsIn(out);
    return std::count_if(records.cbegin(), records.cend(),
                         [&](const QJsonObject &record) { return record.value("device").toString() == port; });
}

std::unique_ptr<RecordStore> openStore(const QString &text)
{
    QString problem;
    const std::optional<StoreLocation> location = readStoreLocation(text, &problem);
    if (!location)
        qFatal("%s", qPrintable(problem));
    auto store = std::make_unique<RecordStore>(*location);
    store->open();
    return store;
}

// A fault of the store, made while a board is flashed, and taken back.
struct StoreFault
{
    std::function<void()> make;
    std::function<void()> undo;
};

} // namespace

Q_DECLARE_METATYPE(StoreFault)

class TestCliStoreFaults : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    RecordStores m_stores{QStringLiteral("faults")};
    PgCluster &m_server = m_stores.server();
    const QByteArray m_firmware = patternBytes(320, 4);
    QString m_firmwareFile;
    // The other writer that holds an SQLite store locked.
    std::unique_ptr<QSqlDatabase> m_locker;

    void lockSqlite(const QString &store)
    {
        m_locker = std::make_unique<QSqlDatabase>(QSqlDatabase::addDatabase("QSQLITE", "locker"));
        m_locker->setDatabaseName(store.sliced(7));
        QVERIFY(m_locker->open());
        QSqlQuery query(*m_locker);
        QVERIFY2(query.exec("BEGIN EXCLUSIVE"), qPrintable(query.lastError().text()));
    }
    void unlockSqlite()
    {
        QSqlQuery(QStringLiteral("ROLLBACK"), *m_locker);
        m_locker->close();
        m_locker.reset();
        QSqlDatabase::removeDatabase("locker");
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Records kept for a store that does not answer go here, not into
        // the user's own data folder.
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("data"))));
        m_firmwareFile = writeHexFile(m_dir, QStringLiteral("app.hex"), m_firmware);
        QVERIFY2(m_stores.startServer(), qPrintable(m_stores.serverProblem()));
    }

    // The store fails after the board has taken its number, while the board
    // is flashed: the run ends by itself, its record (number, outcome, the
    // store's reason) in the log and on standard output alike, agreeing with
    // the exit status; once the store answers again, the number is spent
    // with that outcome and the board's record is there.
    void storeFailsAfterTheNumber_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<StoreFault>("fault");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("outcome");
        const StoreFault paused{[this] { m_server.pause(); }, [this] { m_server.resume(); }};
        QTest::newRow("PostgreSQL stopped (SIGSTOP)") << "postgresql" << paused << QStringList() << 10 << "not_recorded";
        QTest::newRow("PostgreSQL stopped, the run's --timeout first")
            << "postgresql" << paused << QStringList{"--timeout", "3"} << 9 << "timed_out";
        const StoreFault shutDown{[this] { m_server.stop(); },
                                  [this] {
                                      QString problem;
                                      QVERIFY2(m_server.start(&problem), qPrintable(problem));
                                  }};
        QTest::newRow("PostgreSQL shut down") << "postgresql" << shutDown << QStringList() << 10 << "not_recorded";
        QTest::newRow("SQLite locked by another writer") << "sqlite" << StoreFault{} << QStringList() << 10
                                                         << "not_recorded";
    }
    void storeFailsAfterTheNumber()
    {
        QFETCH(QString, kind);
        QFETCH(StoreFault, fault);
        QFETCH(QStringList, options);
        QFETCH(int, status);
        QFETCH(QString, outcome);
        const QString store = m_stores.newStore(kind);
        if (store.isEmpty())
            QSKIP(qPrintable(QStringLiteral("no PostgreSQL server: ") + m_stores.serverProblem()));
        if (!fault.make) {
            fault.make = [this, store] { lockSqlite(store); };
            fault.undo = [this] { unlockSqlite(); };
        }
        openStore(store); // its tables, before the board
        SimOptions slow;
        slow.faults.answerDelayMs = 40;
        auto target = startSimulator(slow);
        const QString log = m_dir.filePath(QStringLiteral("run%1.log").arg(m_stores.count()));
        CliProcess run;
        QVERIFY(run.start(QStringList{"--port", target->devicePath(), "--flash", m_firmwareFile, "--records", store,
                                      "--log", log, "--json", "--station-name", "bench"}
                          + NumberOptions + options));
        QVERIFY(target->waitForRecords(3, 30000));
        fault.make();
        const bool ended = run.waitForEnd(60000);
        fault.undo();
        QVERIFY2(ended, qPrintable(run.describe()));
        QVERIFY2(run.exitStatus() == QProcess::NormalExit && run.exitCode() == status, qPrintable(run.describe()));

        const QList<QJsonObject> printed = recordsIn(run.out());
        QFile logFile(log);
        QVERIFY(logFile.open(QIODevice::ReadOnly));
        const QList<QJsonObject> logged = recordsIn(logFile.readAll());
        QCOMPARE(printed.size(), 1);
        QCOMPARE(logged.size(), 1);
        for (const QJsonObject &record : {printed.constFirst(), logged.constFirst()}) {
            QCOMPARE(record.value("outcome").toString(), outcome);
            QCOMPARE(record.value("exit_status").toInt(), status);
            QCOMPARE(record.value("serial_number").toInteger(), 500);
            QVERIFY2(record.value("reason").toString().contains("record store"),
                     qPrintable(QJsonDocument(record).toJson()));
        }
        // The board got its image whole, its number in it.
        QVERIFY(target->waitUntilDrained(10000));
        QCOMPARE(target->status().filesEnded(), 1);

        const std::unique_ptr<RecordStore> records = openStore(store);
        const NumberAccount account = records->numbers();
        QCOMPARE(account.taken, QList<qint64>());
        QCOMPARE(account.spent, QList<qint64>{500});
        const QList<BoardRecord> boards = records->boards();
        QCOMPARE(boards.size(), 1);
        QCOMPARE(boards.constFirst().outcome, outcome);
        QCOMPARE(boards.constFirst().serialNumber, std::optional<qint64>(500));
        QCOMPARE(boards.constFirst().exitStatus, status);
    }

    // A station of two fixtures whose store is gone for 8 s after their first
    // boards: each port says so once, flashes no board meanwhile (its number
    // could not be taken) and counts nothing; when the store is back the
    // station goes on by itself, and ends with every board passed and no
    // number spent.
    void stationWaitsOutTheStore()
    {
        constexpr int BoardsPerPort = 3;
        const QString store = m_stores.newStore(QStringLiteral("postgresql"));
        if (store.isEmpty())
            QSKIP(qPrintable(QStringLiteral("no PostgreSQL server: ") + m_stores.serverProblem()));
        // Boards come when the test resets their targets: none is in the
        // middle of its download when the store goes.
        std::vector<std::unique_ptr<SimulatorThread>> targets;
        QStringList arguments{"--station", "--wait", "--station-gap", "0.2", "--on-error", "stop", "--flash",
                              m_firmwareFile, "--records", store, "--station-name", "line-9", "--json",
                              "--station-count", QString::number(BoardsPerPort)};
        for (int i = 0; i < 2; ++i) {
            targets.push_back(startSimulator());
            arguments << "--port" << targets.back()->devicePath();
        }
        CliProcess station;
        QVERIFY(station.start(arguments + NumberOptions));
        const auto boardsCome = [&](int count) {
            for (const auto &target : targets) {
                QVERIFY2(downloadListening(*target, 60000), qPrintable(station.describe()));
                target->reset();
            }
            QVERIFY2(station.waitForOutput(
                         [&](const QByteArray &out) {
                             return std::all_of(targets.cbegin(), targets.cend(), [&](const auto &target) {
                                 return recordsOfPort(out, target->devicePath()) >= count;
                             });
                         },
                         60000),
                     qPrintable(station.describe()));
        };
        boardsCome(1);
        m_server.pause();
        QTest::qWait(8000);
        m_server.resume();
        for (int board = 2; board <= BoardsPerPort; ++board)
            boardsCome(board);
        QVERIFY2(station.waitForEnd(60000), qPrintable(station.describe()));
        QVERIFY2(station.exitStatus() == QProcess::NormalExit && station.exitCode() == 0, qPrintable(station.describe()));

        const QList<QJsonObject> records = recordsIn(station.out());
        QCOMPARE(records.size(), 2 * BoardsPerPort);
        for (const QJsonObject &record : records)
            QCOMPARE(record.value("outcome").toString(), QStringLiteral("success"));
        const QByteArray said = station.err();
        QVERIFY2(said.count("waiting for the record store: ") >= 1, said.constData());
        for (const auto &target : targets) {
            const QByteArray line = target->devicePath().toLocal8Bit() + ": waiting for the record store: ";
            QVERIFY2(said.count(line) <= 1, said.constData());
        }
        const NumberAccount account = openStore(store)->numbers();
        QCOMPARE(account.spent, QList<qint64>());
        QCOMPARE(account.taken, QList<qint64>());
        QCOMPARE(account.used.size(), qsizetype(2 * BoardsPerPort));
    }

    // A station on a Com number watches the device the number named when the
    // board came: when it goes, the board has gone, though "Com 1" names
    // another device by then. The records and the history name the port as
    // "Com 1 (DEVICE)".
    void stationOnAComNumber()
    {
        // A copy of the program in a folder of its own: a program not
        // installed keeps its settings, and its Com numbers, beside itself.
        const QString folder = m_dir.filePath(QStringLiteral("com-station"));
        QVERIFY(QDir().mkpath(folder));
        const QString program = folder + QStringLiteral("/tarnwick-cli");
        QVERIFY(QFile::copy(cliProgram(), program));
        const QString link = folder + QStringLiteral("/com1");
        const auto pin = [&](const QString &device) {
            // Replaced whole: "Com 1" is never without a device meanwhile.
            const QString next = link + QStringLiteral(".next");
            QFile::remove(next);
            QVERIFY(QFile::link(device, next));
            QVERIFY(::rename(QFile::encodeName(next).constData(), QFile::encodeName(link).constData()) == 0);
        };
        auto first = startSimulator();
        const QString firstDevice = first->devicePath();
        pin(firstDevice);
        const QString store = m_stores.newStore(QStringLiteral("sqlite"));
        CliProcess station;
        QVERIFY(station.start({"--station", "--port", "1", "--on-error", "stop", "--flash", m_firmwareFile, "--records",
                               store, "--json", "--station-count", "2"},
                              program));
        QVERIFY2(station.waitForOutput([](const QByteArray &out) { return recordsIn(out).size() >= 1; }, 60000),
                 qPrintable(station.describe()));

        // The next board comes on another device; the first one's goes.
        auto second = startSimulator();
        const QString secondDevice = second->devicePath();
        pin(secondDevice);
        first->stop();
        first.reset();
        QVERIFY2(station.waitForEnd(60000), qPrintable(station.describe()));
        QVERIFY2(station.exitStatus() == QProcess::NormalExit && station.exitCode() == 0, qPrintable(station.describe()));
        const QList<QJsonObject> records = recordsIn(station.out());
        QCOMPARE(records.size(), 2);
        QCOMPARE(records.at(0).value("port").toString(), QStringLiteral("Com 1 (%1)").arg(firstDevice));
        QCOMPARE(records.at(1).value("port").toString(), QStringLiteral("Com 1 (%1)").arg(secondDevice));
        QCOMPARE(records.at(1).value("device").toString(), secondDevice);
        QCOMPARE(second->status().filesEnded(), 1);

        CliProcess history;
        QVERIFY(history.start({"--history", "--records", store}, program));
        QVERIFY(history.waitForEnd(60000));
        QVERIFY2(history.out().contains(QStringLiteral("Com 1 (%1)").arg(secondDevice).toLocal8Bit()),
                 qPrintable(history.describe()));
    }
};

QTEST_GUILESS_MAIN(TestCliStoreFaults)
#include "test_cli_store_faults.moc"
