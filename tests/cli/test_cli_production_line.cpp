// A production line: stations (tarnwick-cli --station, processes of their
// own) flashing board after board, unattended, from simulated targets that
// reset themselves as a fixture's boards do, each board with its own serial
// number from one record store: a real PostgreSQL server that the test
// starts, or an SQLite file. What is checked is what a line answers for:
// every number given once, every number accounted for (in a board's record
// or spent), every board's record kept, and every board holding its own
// number, as the target received it, with the rest of its image the file's;
// whatever happens to a station, kill -9 included.

#include "records/record_store.h"
#include "records/store_location.h"
#include "sim/hex_record.h"
#include "sim/simulator_thread.h"
#include "support/cli_process.h"
#include "support/cli_test_files.h"
#include "support/hex_memory.h"
#include "support/record_stores.h"

#include <QDir>
#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <map>
#include <utility>

namespace {

// Where each board's number goes, and how.
constexpr quint32 NumberAddress = 0x40;
const QStringList NumberOptions{"--serial-at", "flash:0x40", "--serial-format", "u32le", "--serial-start", "1000"};

// A station's board: a target that resets itself soon after the port is
// opened, as a board put in a fixture does, so that a station that waits
// for the bootloader (--wait) meets a new board after every quiet gap.
SimOptions fixtureBoard(int answerDelayMs = 0)
{
    SimOptions options;
    options.resetAfterOpenMs = 100;
    options.faults.answerDelayMs = answerDelayMs;
    return options;
}

// One download as the target received it: the memory its records wrote,
// and whether the file's end record arrived.
struct ReceivedDownload
{
    QMap<quint32, char> memory;
    bool complete = false;
};

// Every download a target received, in order, read from the bytes that
// reached it: each begins with the start sequence and runs to the next.
QList<ReceivedDownload> receivedDownloads(const QByteArray &received)
{
    const QByteArray start = SimOptions().chars.startSequence;
    static const QRegularExpression recordText(QStringLiteral(":[0-9A-Fa-f]+"));
    QList<ReceivedDownload> downloads;
    for (qsizetype at = received.indexOf(start); at >= 0;) {
        const qsizetype next = received.indexOf(start, at + start.size());
        const QByteArray part = received.mid(at + start.size(), next < 0 ? -1 : next - at - start.size());
        at = next;
        QByteArrayList records;
        for (auto match = recordText.globalMatch(QString::fromLatin1(part)); match.hasNext();)
            records << match.next().captured().toLatin1();
        if (records.isEmpty())
            continue;  // a start sequence the host said again while the target started
        ReceivedDownload download;
        download.complete = records.contains(":00000001FF");
        // A download cut short may end in half a record; in a complete one
        // a broken record leaves the memory empty, which the check of its
        // image tells.
        if (const auto memory = hexTextMemory(records.join('\n')))
            download.memory = *memory;
        downloads << download;
    }
    return downloads;
}

// The number a complete download wrote at the number's place, after
// checking that every other byte it wrote is the file's and that it wrote
// all of the file; nothing, with why in *problem, when it is not so.
std::optional<qint64> numberInImage(const ReceivedDownload &download, const QByteArray &file, QString *problem)
{
    QByteArray image(qMax(file.size(), qsizetype(NumberAddress + 4)), char(0xFF));
    for (auto byte = download.memory.cbegin(); byte != download.memory.cend(); ++byte) {
        if (byte.key() >= quint32(image.size())) {
            *problem = QStringLiteral("a byte beyond the file at 0x%1").arg(byte.key(), 0, 16);
            return std::nullopt;
        }
        image[byte.key()] = byte.value();
    }
    if (download.memory.size() != image.size()) {
        *problem = QStringLiteral("%1 bytes written of %2").arg(download.memory.size()).arg(image.size());
        return std::nullopt;
    }
    QByteArray expected = file;
    const QByteArray number = image.mid(NumberAddress, 4);
    expected.replace(NumberAddress, 4, number);
    if (image != expected) {
        *problem = QStringLiteral("the image differs from the file beyond the number");
        return std::nullopt;
    }
    return qint64(quint8(number[0]) | quint8(number[1]) << 8 | quint8(number[2]) << 16
                  | quint32(quint8(number[3])) << 24);
}

// The records a station printed on standard output (--json), one object a
// line; its last line, the station's summary, is left out.
QList<QJsonObject> boardRecords(const QByteArray &out)
{
    QList<QJsonObject> records;
    for (const QByteArray &line : out.split('\n')) {
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        if (object.contains(QStringLiteral("outcome")))
            records << object;
    }
    return records;
}

QJsonObject summaryOf(const QByteArray &out)
{
    const QByteArrayList lines = out.trimmed().split('\n');
    return QJsonDocument::fromJson(lines.constLast()).object();
}

// Each board a station reports as not flashed: its record, then the
// station's lines about it on standard error, those of its port since the
// port's previous result, up to its own ("FAIL  port  reason").
QString boardsNotFlashed(const QByteArray &out, const QByteArray &err)
{
    QString text;
    QSet<QString> ports;
    for (const QJsonObject &record : boardRecords(out)) {
        if (record.value(QStringLiteral("outcome")).toString() == QLatin1String("success"))
            continue;
        ports.insert(record.value(QStringLiteral("port")).toString());
        text += QStringLiteral("--- a board not flashed: ")
            + QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact)) + u'\n';
    }
    std::map<QString, QString> sinceResult;
    for (const QString &line : QString::fromLocal8Bit(err).split(u'\n')) {
        for (const QString &port : std::as_const(ports)) {
            if (line.startsWith(port + u' '))
                sinceResult[port] += line + u'\n';
            else if (line.startsWith(QStringLiteral("PASS  ") + port + u' '))
                sinceResult[port].clear();
            else if (line.startsWith(QStringLiteral("FAIL  ") + port + u' '))
                text += QStringLiteral("--- its lines:\n") + std::exchange(sinceResult[port], QString()) + line + u'\n';
        }
    }
    return text;
}

// What the target of each board a station did not flash heard and said
// meanwhile: its transcript from a second before that board's download
// began to a second after it ended. started: when each port's target
// started, where its transcript's time begins.
QString targetsMeanwhile(const QByteArray &out, const std::vector<std::unique_ptr<SimulatorThread>> &targets,
                         const std::map<QString, QDateTime> &started)
{
    QString text;
    for (const QJsonObject &record : boardRecords(out)) {
        const QString port = record.value(QStringLiteral("port")).toString();
        const auto target = std::find_if(targets.cbegin(), targets.cend(),
                                         [&](const auto &target) { return target->devicePath() == port; });
        if (record.value(QStringLiteral("outcome")).toString() == QLatin1String("success") || target == targets.cend())
            continue;
        const QDateTime began =
            QDateTime::fromString(record.value(QStringLiteral("time_stamp")).toString(), Qt::ISODateWithMs);
        const qint64 fromUs = (started.at(port).msecsTo(began) - 1000) * 1000;
        const qint64 toUs = fromUs + qint64((record.value(QStringLiteral("seconds")).toDouble() + 2) * 1e6);
        const Transcript whole = (*target)->transcript();
        Transcript meanwhile;
        for (const TranscriptEntry &entry : whole.entries()) {
            if (entry.timeUs >= fromUs && entry.timeUs <= toUs)
                meanwhile.add(entry.timeUs, entry.kind, entry.bytes);
        }
        text += QStringLiteral("--- what %1 heard and said meanwhile:\n").arg(port)
            + QString::fromUtf8(meanwhile.toText());
    }
    return text;
}

// The processes pid started, and theirs, as /proc tells.
QList<pid_t> descendantsOf(pid_t pid)
{
    QList<pid_t> found;
    const QDir proc(QStringLiteral("/proc"));
    for (const QString &entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const pid_t id = pid_t(entry.toInt(&number));
        QFile stat(proc.filePath(entry + QStringLiteral("/stat")));
        if (!number || !stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold spaces and brackets.
        const QByteArray text = stat.readAll();
        const QByteArrayList fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields.at(1).toInt() == pid)
            found << id << descendantsOf(id);
    }
    return found;
}

// A station as a process of its own, with what it printed.
class Station : public CliProcess
{
public:
    explicit Station(const QStringList &arguments)
        : m_arguments(arguments)
    {
    }

    bool start() { return CliProcess::start(m_arguments); }
    // As a power cut would: the station and every board's process at once,
    // none left to write a record. Stopped first, so that it starts no
    // process while they are looked for.
    void killWithItsBoards()
    {
        const pid_t station = processId();
        ::kill(station, SIGSTOP);
        for (pid_t board : descendantsOf(station))
            ::kill(board, SIGKILL);
        ::kill(station, SIGKILL);
    }
    // Until it has printed a record for each of these ports this many
    // times.
    bool waitForRecords(const QStringList &ports, int count, int timeoutMs)
    {
        return waitForOutput(
            [&](const QByteArray &out) {
                const QList<QJsonObject> records = boardRecords(out);
                return std::all_of(ports.cbegin(), ports.cend(), [&](const QString &port) {
                    return std::count_if(records.cbegin(), records.cend(), [&](const QJsonObject &record) {
                               return record.value(QStringLiteral("port")).toString() == port;
                           })
                        >= count;
                });
            },
            timeoutMs);
    }
    // How it ended, every board it did not flash, then the end of both
    // outputs.
    QString describe() const
    {
        return QStringLiteral("%1\n%2--- stdout (its end):\n%3--- stderr (its end):\n%4")
            .arg(ending(), boardsNotFlashed(out(), err()), QString::fromLocal8Bit(out().right(3000)),
                 QString::fromLocal8Bit(err().right(3000)));
    }

private:
    QStringList m_arguments;
};

// A check's own message is cut at a thousand characters, and a station's
// account is longer: when the check fails, the account goes to the log, and
// the message says where it is.
QByteArray accountUnless(bool holds, const QString &account)
{
    if (holds)
        return {};
    qWarning().noquote() << account;
    return "the station's account is in the warning above";
}

// Where a case draws its random moments from: TARNWICK_TEST_SEED, to run a
// failure's moments again, or a new seed each run.
quint32 killSeed()
{
    bool given = false;
    const quint32 seed = qEnvironmentVariable("TARNWICK_TEST_SEED").toUInt(&given);
    return given ? seed : QRandomGenerator::global()->generate();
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

} // namespace

class TestCliProductionLine : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    RecordStores m_stores{QStringLiteral("line")};
    const QByteArray m_firmware = patternBytes(256, 9);
    QString m_firmwareFile;

    QStringList stationArguments(const QString &store, const QString &name, const QStringList &ports) const
    {
        QStringList arguments{"--station", "--wait", "--station-gap", "0.2", "--on-error", "stop",
                              "--flash", m_firmwareFile, "--records", store, "--station-name", name, "--json"};
        for (const QString &port : ports)
            arguments << "--port" << port;
        return arguments + NumberOptions;
    }

    // Every complete download the targets received, each checked to hold
    // the file with a number in it; the numbers, by port, in the order they
    // came. The first download that does not, in *problem.
    std::map<QString, QList<qint64>> numbersReceived(const std::vector<std::unique_ptr<SimulatorThread>> &targets,
                                                     QString *problem) const
    {
        std::map<QString, QList<qint64>> numbers;
        for (const auto &target : targets) {
            QList<qint64> &ofPort = numbers[target->devicePath()];
            if (!target->waitUntilDrained(10000) && problem->isEmpty())
                *problem = target->devicePath() + QStringLiteral(": the line never went quiet");
            for (const ReceivedDownload &download : receivedDownloads(target->received())) {
                if (!download.complete)
                    continue;
                QString wrong;
                const std::optional<qint64> number = numberInImage(download, m_firmware, &wrong);
                if (number)
                    ofPort << *number;
                else if (problem->isEmpty())
                    *problem = QStringLiteral("%1, download after number %2: %3")
                                   .arg(target->devicePath())
                                   .arg(ofPort.isEmpty() ? QStringLiteral("none") : QString::number(ofPort.constLast()))
                                   .arg(wrong);
            }
        }
        return numbers;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_firmwareFile = writeHexFile(m_dir, QStringLiteral("app.hex"), m_firmware);
        // Only where the server's programs are absent are its cases skipped.
        QVERIFY2(m_stores.startServer(), qPrintable(m_stores.serverProblem()));
    }

    // Stations of four boards each, 13 boards a port (52 a station), all
    // drawing numbers from one series at once; in one case a station is
    // killed (kill -9) at random moments and started again, as a line
    // whose computer crashes would, alone or with its boards' processes.
    void stationsOnOneStore_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("stations");
        QTest::addColumn<int>("kills");
        QTest::newRow("PostgreSQL, two stations") << "postgresql" << 2 << 0;
        QTest::newRow("PostgreSQL, two stations, one killed now and then") << "postgresql" << 2 << 4;
        QTest::newRow("SQLite, one station") << "sqlite" << 1 << 0;
    }
    void stationsOnOneStore()
    {
        QFETCH(QString, kind);
        QFETCH(int, stations);
        QFETCH(int, kills);
        constexpr int BoardsPerPort = 13;
        const QString store = m_stores.newStore(kind);
        if (store.isEmpty())
            QSKIP(qPrintable(QStringLiteral("no PostgreSQL server: ") + m_stores.serverProblem()));

        std::vector<std::unique_ptr<SimulatorThread>> targets;
        std::map<QString, QDateTime> targetStarted; // by port: where its transcript's time begins
        std::vector<std::unique_ptr<Station>> runs;  // every station run, killed ones included
        QList<Station *> running;
        QList<QStringList> arguments;
        for (int s = 0; s < stations; ++s) {
            QStringList ports;
            for (int b = 0; b < 4; ++b) {
                // Slower answers where stations are killed, so that a kill
                // meets boards in the middle of their download more often.
                targets.push_back(startSimulator(fixtureBoard(kills ? 20 : 0)));
                ports << targets.back()->devicePath();
                targetStarted[ports.constLast()] = QDateTime::currentDateTimeUtc();
            }
            arguments << stationArguments(store, QStringLiteral("line-%1").arg(s + 1), ports)
                    + QStringList{"--station-count", QString::number(BoardsPerPort)};
            runs.push_back(std::make_unique<Station>(arguments.constLast()));
            QVERIFY(runs.back()->start());
            running << runs.back().get();
        }
        const quint32 seed = killSeed();
        if (kills)
            qInfo("kill -9 at moments drawn from seed %u (TARNWICK_TEST_SEED=%u draws them again)", seed, seed);
        QRandomGenerator random(seed);
        for (int kill = 0; kill < kills; ++kill) {
            QTest::qWait(random.bounded(500, 4000));
            Station *victim = running.constLast();
            const bool alive = victim->running();
            QVERIFY2(alive, accountUnless(alive, victim->describe()).constData());
            // Now the station alone, its boards' processes stopping on
            // their own; now with them.
            if (kill % 2)
                victim->killWithItsBoards();
            else
                victim->signal(SIGKILL);
            QVERIFY(victim->waitForEnd(20000));
            runs.push_back(std::make_unique<Station>(arguments.constLast()));
            QVERIFY(runs.back()->start());
            running.last() = runs.back().get();
        }
        for (Station *station : std::as_const(running)) {
            const bool ended = station->waitForEnd(400000);
            QVERIFY2(ended, accountUnless(ended, station->describe()).constData());
            const bool clean = station->exitStatus() == QProcess::NormalExit && station->exitCode() == 0;
            QVERIFY2(clean, accountUnless(clean, station->describe() + targetsMeanwhile(station->out(), targets,
                                                                                          targetStarted))
                                .constData());
            const QJsonObject summary = summaryOf(station->out());
            QCOMPARE(summary.value("pass").toInt(), 4 * BoardsPerPort);
            QCOMPARE(summary.value("fail").toInt(), 0);
            QCOMPARE(boardRecords(station->out()).size(), 4 * BoardsPerPort);
        }

        // Every number given is a board's or spent; none is left taken, and
        // there is no gap in the series.
        const std::unique_ptr<RecordStore> records = openStore(store);
        const NumberAccount account = records->numbers();
        QVERIFY2(account.taken.isEmpty(), qPrintable(QStringLiteral("%1 numbers left taken").arg(account.taken.size())));
        QList<qint64> given = account.used + account.spent;
        std::sort(given.begin(), given.end());
        QCOMPARE(given.size(), qsizetype(account.next - 1000));
        for (qsizetype i = 0; i < given.size(); ++i)
            QCOMPARE(given.at(i), qint64(1000 + i));
        if (kills == 0)
            QCOMPARE(given.size(), qsizetype(stations * 4 * BoardsPerPort));

        // Every board a station reported, killed runs included, is in the
        // store as it was reported, and each record has a number of its own.
        const QList<BoardRecord> boards = records->boards();
        std::map<qint64, QString> outcomeOfNumber;
        for (const BoardRecord &board : boards) {
            QVERIFY(board.serialNumber);
            QVERIFY2(outcomeOfNumber.emplace(*board.serialNumber, board.outcome).second,
                     qPrintable(QStringLiteral("two records of number %1").arg(*board.serialNumber)));
            QCOMPARE(board.outcome == QLatin1String("success"), account.used.contains(*board.serialNumber));
        }
        if (kills) {
            const auto recordless = std::count_if(account.spent.cbegin(), account.spent.cend(),
                                                  [&](qint64 number) { return !outcomeOfNumber.count(number); });
            qInfo("%lld numbers given, %lld spent, %lld of those by boards killed before their record",
                  qlonglong(given.size()), qlonglong(account.spent.size()), qlonglong(recordless));
        }
        int reported = 0;
        for (const auto &run : runs) {
            for (const QJsonObject &record : boardRecords(run->out())) {
                ++reported;
                const auto kept = outcomeOfNumber.find(record.value("serial_number").toInteger());
                QVERIFY2(kept != outcomeOfNumber.end(), qPrintable(QJsonDocument(record).toJson()));
                QCOMPARE(kept->second, record.value("outcome").toString());
            }
        }
        QVERIFY(reported >= stations * 4 * BoardsPerPort);

        // Each board the targets received holds its own number: never one
        // twice, each one a board's or spent (a board killed after its last
        // line had its number spent); every board that succeeded is there.
        QString problem;
        const std::map<QString, QList<qint64>> received = numbersReceived(targets, &problem);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QSet<qint64> inBoards;
        for (const auto &[port, numbers] : received) {
            for (qint64 number : numbers) {
                QVERIFY2(!inBoards.contains(number), qPrintable(QStringLiteral("number %1 in two boards").arg(number)));
                inBoards.insert(number);
                QVERIFY2(outcomeOfNumber.count(number) || account.spent.contains(number),
                         qPrintable(QStringLiteral("number %1 in a board is nowhere in the store").arg(number)));
            }
        }
        for (qint64 number : account.used)
            QVERIFY2(inBoards.contains(number), qPrintable(QStringLiteral("board %1 never got its image").arg(number)));
        if (kills == 0)
            QCOMPARE(inBoards.size(), qsizetype(stations * 4 * BoardsPerPort));
        for (const BoardRecord &board : boards) {
            if (board.outcome == QLatin1String("success"))
                QVERIFY2(received.at(board.device).contains(*board.serialNumber),
                         qPrintable(QStringLiteral("number %1 recorded for %2, which did not get it")
                                        .arg(*board.serialNumber)
                                        .arg(board.device)));
        }
    }

    // Three boards that reset themselves, flashed three times each in a row
    // with nobody there, one record each; then Ctrl-C while a board is
    // flashed: that board's record says "interrupted" and its number is
    // spent, the station ends with status 8, nothing is left taken.
    void boardsInARowThenStoppedMidBoard()
    {
        constexpr int BoardsPerPort = 3;
        const QString store = m_stores.newStore(QStringLiteral("sqlite"));
        std::vector<std::unique_ptr<SimulatorThread>> targets;
        QStringList ports;
        for (int b = 0; b < 3; ++b) {
            // Slow answers, so that a board is long enough in the middle.
            targets.push_back(startSimulator(fixtureBoard(40)));
            ports << targets.back()->devicePath();
        }
        Station station(stationArguments(store, QStringLiteral("line-9"), ports));
        QVERIFY(station.start());
        QVERIFY2(station.waitForRecords(ports, BoardsPerPort, 300000), qPrintable(station.describe()));
        SimulatorThread &board = *targets.front();
        QVERIFY(board.waitUntil(
            [](const TargetStatus &status) {
                return status.state == TargetState::Receiving && status.recordNumber >= 3 && status.recordNumber <= 8;
            },
            60000));
        station.signal(SIGINT);
        QVERIFY2(station.waitForEnd(60000), qPrintable(station.describe()));
        QVERIFY2(station.exitStatus() == QProcess::NormalExit && station.exitCode() == 8, qPrintable(station.describe()));

        const std::unique_ptr<RecordStore> records = openStore(store);
        const NumberAccount account = records->numbers();
        QVERIFY(account.taken.isEmpty());
        const QList<BoardRecord> boards = records->boards();
        QCOMPARE(boards.size(), boardRecords(station.out()).size());
        QString problem;
        const std::map<QString, QList<qint64>> received = numbersReceived(targets, &problem);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        for (const QString &port : ports) {
            QList<qint64> passed;
            QList<BoardRecord> stopped;
            for (const BoardRecord &record : boards) {
                if (record.port != port)
                    continue;
                if (record.outcome == QLatin1String("success"))
                    passed << *record.serialNumber;
                else
                    stopped << record;
            }
            QVERIFY2(passed.size() >= BoardsPerPort, qPrintable(port));
            // One record a board, and each board the one that got the
            // number; a board stopped as its last line was taken may hold
            // its (spent) number.
            const QList<qint64> &got = received.at(port);
            QCOMPARE(got.mid(0, passed.size()), passed);
            QVERIFY(got.size() <= passed.size() + stopped.size());
            for (const BoardRecord &record : stopped) {
                QCOMPARE(record.outcome, QStringLiteral("interrupted"));
                QVERIFY(account.spent.contains(*record.serialNumber));
                QVERIFY(got.size() == passed.size() || got.constLast() == *record.serialNumber);
            }
            if (port == board.devicePath())
                QCOMPARE(stopped.size(), 1);
        }
    }

    // Without --wait a board is a device that comes and goes: one flashed
    // board is not flashed again while it stays, and the next is flashed
    // when it comes. The port is a link, as a by-id path is.
    void boardsUnpluggedAndPlugged()
    {
        const QString store = m_stores.newStore(QStringLiteral("sqlite"));
        const QString link = m_dir.filePath(QStringLiteral("by-id-board"));
        QFile::remove(link);
        Station station(QStringList{"--station", "--on-error", "stop", "--flash", m_firmwareFile, "--records", store,
                                    "--port", link, "--station-count", "2", "--json"}
                        + NumberOptions);
        QVERIFY(station.start());
        QVERIFY2(station.waitForError("Ctrl-C ends it", 30000), qPrintable(station.describe()));

        auto first = startSimulator();
        QVERIFY(QFile::link(first->devicePath(), link));
        QVERIFY2(station.waitForRecords({link}, 1, 60000), qPrintable(station.describe()));
        // Still there: not flashed again.
        QTest::qWait(1500);
        QCOMPARE(first->status().filesEnded(), 1);
        QVERIFY(QFile::remove(link));
        QTest::qWait(600);
        auto second = startSimulator();
        QVERIFY(QFile::link(second->devicePath(), link));
        QVERIFY2(station.waitForEnd(60000), qPrintable(station.describe()));
        QVERIFY2(station.exitStatus() == QProcess::NormalExit && station.exitCode() == 0, qPrintable(station.describe()));
        QCOMPARE(first->status().filesEnded(), 1);
        QCOMPARE(second->status().filesEnded(), 1);

        std::vector<std::unique_ptr<SimulatorThread>> both;
        both.push_back(std::move(first));
        both.push_back(std::move(second));
        QString problem;
        const std::map<QString, QList<qint64>> numbers = numbersReceived(both, &problem);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QCOMPARE(numbers.at(both[0]->devicePath()), QList<qint64>{1000});
        QCOMPARE(numbers.at(both[1]->devicePath()), QList<qint64>{1001});
        const std::unique_ptr<RecordStore> records = openStore(store);
        QCOMPARE(records->numbers().used, (QList<qint64>{1000, 1001}));
    }

    // A stop while every port waits for its board: status 8 at once, no
    // board counted, no number taken.
    void stoppedWhileWaiting()
    {
        const QString store = m_stores.newStore(QStringLiteral("sqlite"));
        const QString absent = m_dir.filePath(QStringLiteral("no-board-yet"));
        Station station(QStringList{"--station", "--on-error", "stop", "--flash", m_firmwareFile, "--records", store,
                                    "--port", absent, "--json"}
                        + NumberOptions);
        QVERIFY(station.start());
        QVERIFY2(station.waitForError("Ctrl-C ends it", 30000), qPrintable(station.describe()));
        station.signal(SIGTERM);
        QVERIFY2(station.waitForEnd(30000), qPrintable(station.describe()));
        QVERIFY2(station.exitStatus() == QProcess::NormalExit && station.exitCode() == 8, qPrintable(station.describe()));
        const QJsonObject summary = summaryOf(station.out());
        QCOMPARE(summary.value("pass").toInt(-1), 0);
        QCOMPARE(summary.value("fail").toInt(-1), 0);
        QCOMPARE(summary.value("exit_status").toInt(), 8);
        const NumberAccount account = openStore(store)->numbers();
        QVERIFY(account.used.isEmpty() && account.spent.isEmpty() && account.taken.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestCliProductionLine)
#include "test_cli_production_line.moc"
