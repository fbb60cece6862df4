/*
 * Drives the simulated bootloader target end to end through a pseudo-terminal. Each test starts a
 * SimulatorThread with chosen SimOptions, opens its device with a RawPtyHost and writes what a
 * download program would send. It then checks the bytes read back together with the simulator's
 * state, status counters, memory images and transcript. Records come from HexFileBuilder, and
 * sendRecords plays the host's resend rule, so an answer string such as "~-~~#" reads as one
 * character per send. Records mean something only after the active character '^' on opening, then
 * the start sequence and the ready answer. The last tests run the tarnwick-sim program itself to
 * check its link, signals, output files and refusals.
 */
#include "support/raw_pty_host.h"
#include "support/hex_file_builder.h"

#include "sim/sim_command_line.h"
#include "sim/simulator_thread.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>

// Registered so that QTest data columns can carry these enum and struct types.
Q_DECLARE_METATYPE(HexFileBuilder::LineEnding)
Q_DECLARE_METATYPE(HexFileBuilder::Addressing)
Q_DECLARE_METATYPE(FaultOptions)
Q_DECLARE_METATYPE(OutputOptions::ImageFormat)

namespace {

constexpr int Patience = 2000;  // ms: an answer that is due comes well within this

// Data that differs from byte to byte and from file to file.
QByteArray patternData(int size, int seed)
{
    // The i >> 8 term shifts the sequence after every 256 bytes, so the pattern does not simply
    // repeat with the period of i * 7, and the seed moves the whole sequence for another file.
    QByteArray data(size, 0);
    for (int i = 0; i < size; ++i)
        data[i] = char((i * 7 + seed * 31 + (i >> 8)) & 0xFF);
    return data;
}

// Returns null and logs why when the simulator cannot start, so every caller checks the pointer
// with QVERIFY before using it.
std::unique_ptr<SimulatorThread> startSim(const SimOptions &options)
{
    auto sim = std::make_unique<SimulatorThread>(options);
    QString error;
    if (!sim->start(&error)) {
        qWarning("cannot start the simulator: %s", qPrintable(error));
        return nullptr;
    }
    return sim;
}

// A target that powers up already in its bootloader instead of its application.
SimOptions inBootloader()
{
    SimOptions options;
    options.startInBootloader = true;
    return options;
}

// Opens the device of a simulator that starts in its bootloader and asks it
// to receive: "^" on opening, then the start-download sequence.
bool openAndHandshake(SimulatorThread &sim, RawPtyHost &host)
{
    if (!host.open(sim.devicePath()))
        return false;
    if (host.readUntil("^", Patience) != "^")
        return false;
    host.write("@&$");
    // Only the default ready answer "?V1.3" passes, so tests that use this helper rely on the
    // default ready character and version.
    return host.readUntil("?V1.3", Patience) == "?V1.3";
}

} // namespace

// Each slot starts its own simulator and host, so no state carries from one test to the next.
class TestSimulatedTarget : public QObject
{
    Q_OBJECT

private slots:
    void jumpCommandStartsTheBootloader_data();
    void jumpCommandStartsTheBootloader();
    void readyAnswer_data();
    void readyAnswer();
    void resetEntersTheBootloader();
    void nothingGoesOutBeforeTheHostOpens();
    void resetAfterTheHostOpens();
    void resetDueAsItsHostGoesIsNotTheNextHosts();
    void flashFile_data();
    void flashFile();
    void eepromFile_data();
    void eepromFile();
    void badRecords_data();
    void badRecords();
    void incompleteRecordIsAnsweredAfterSilence();
    void startSequenceStartsOverFromAStoppedDownload_data();
    void startSequenceStartsOverFromAStoppedDownload();
    void recordFaults_data();
    void recordFaults();
    void answerTiming_data();
    void answerTiming();
    void xoffHoldsTheHost_data();
    void xoffHoldsTheHost();
    void answersAByteAtATime_data();
    void answersAByteAtATime();
    void deviceVanishes();
    void beyondTheMemory();
    void imageFiles_data();
    void imageFiles();
    void historyOnlyWhenAsked_data();
    void historyOnlyWhenAsked();
    void programKeepsHistoryOnlyForATranscript_data();
    void programKeepsHistoryOnlyForATranscript();
    void drainedMeansEverythingWasRead();
    void programLinksAndEndsCleanly();
    void programRefusesBadOptions_data();
    void programRefusesBadOptions();
    void programHelpNamesEveryOption();

private:
    // Sends each record, resending (up to three sends in all) after a
    // checksum error or silence, like the download program; returns the
    // answers in order, "." for a send that got no answer within waitMs.
    static QByteArray sendRecords(RawPtyHost &host, const QList<QByteArray> &records,
                                  const QByteArray &between, int waitMs);
    // Where the built tarnwick-sim program is looked for by the tests that run it as a process.
    QString programPath() const;
};

QByteArray TestSimulatedTarget::sendRecords(RawPtyHost &host, const QList<QByteArray> &records,
                                            const QByteArray &between, int waitMs)
{
    QByteArray answers;
    for (const QByteArray &record : records) {
        // Three sends in all, the first and at most two resends; the loop stops early on any
        // answer other than '-' or silence.
        for (int send = 0; send < 3; ++send) {
            host.write(record + between);
            const QByteArray answer = host.readCount(1, waitMs);
            // A send that gets no answer adds '.', so a silent send followed by an answered resend
            // shows as ".~".
            answers += answer.isEmpty() ? QByteArray(".") : answer;
            // Any other answer is final, a page error '%' included: that record is not resent and
            // the next one follows.
            if (answer != "-" && !answer.isEmpty())
                break;
        }
    }
    return answers;
}

QString TestSimulatedTarget::programPath() const
{
    // TARNWICK_BUILD_DIR sets the folder when present; otherwise it is the parent of the folder
    // that holds the test binary.
    return QDir(qEnvironmentVariable("TARNWICK_BUILD_DIR", QCoreApplication::applicationDirPath() + "/.."))
        .filePath(QStringLiteral("tarnwick-sim"));
}

// The second row uses several characters for the jump command, active character and start
// sequence, so the matching cannot rest on single bytes.
void TestSimulatedTarget::jumpCommandStartsTheBootloader_data()
{
    QTest::addColumn<QByteArray>("jump");
    QTest::addColumn<QByteArray>("active");
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<int>("startupMs");
    // The defaults are "$" as jump, "^" as active and "@&$" as start, with a 50 ms start-up.
    QTest::newRow("defaults") << QByteArray("$") << QByteArray("^") << QByteArray("@&$") << 50;
    QTest::newRow("several characters, longer start-up")
        << QByteArray("JMP") << QByteArray("BL!") << QByteArray("GO") << 120;
}

void TestSimulatedTarget::jumpCommandStartsTheBootloader()
{
    QFETCH(QByteArray, jump);
    QFETCH(QByteArray, active);
    QFETCH(QByteArray, start);
    QFETCH(int, startupMs);
    SimOptions options;
    options.chars.jumpCommand = jump;
    options.chars.activeChar = active;
    options.chars.startSequence = start;
    options.startupMs = startupMs;
    auto sim = startSim(options);
    QVERIFY(sim);
    RawPtyHost host;
    QVERIFY(host.open(sim->devicePath()));

    // The application ignores everything but the jump command (a part of it
    // included).
    host.write("xyz\r\n" + jump.left(jump.size() - 1) + "@&\r\n");
    QCOMPARE(host.readFor(100), QByteArray());
    // Still in the application, since no complete jump command arrived.
    QCOMPARE(sim->state(), TargetState::Application);

    // The host in jump mode sends both at once: the start sequence arrives
    // during the start-up and is lost.
    QElapsedTimer timer;
    timer.start();
    host.write(jump + start);
    QCOMPARE(host.readUntil(active, Patience), active);
    // The active character may not come before the start-up time has passed; one millisecond below
    // startupMs is allowed.
    QVERIFY2(timer.elapsed() >= startupMs - 1, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(host.readFor(50), QByteArray());
    // droppedBytes counts exactly the start sequence lost during start-up, for example 3 for "@&$"
    // and 2 for "GO".
    QCOMPARE(sim->status().droppedBytes, int(start.size()));
    QCOMPARE(sim->state(), TargetState::BootloaderIdle);

    // Now the bootloader answers the start sequence, found anywhere in what
    // arrives (the jump command before it included).
    host.write(jump + start);
    QCOMPARE(host.readUntil("?V1.3", Patience), "?V1.3");
    QCOMPARE(sim->state(), TargetState::Receiving);
    // jumps stays 1: the jump command sent again to the bootloader does not count as a second
    // jump.
    QCOMPARE(sim->status().jumps, 1);
}

// The expected answer is the ready token, then 'V' and the version, or the token alone without a
// version; for example "RDY" with "1.28" gives "RDYV1.28".
void TestSimulatedTarget::readyAnswer_data()
{
    QTest::addColumn<QByteArray>("ready");
    QTest::addColumn<QByteArray>("version");
    QTest::addColumn<bool>("hasVersion");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("default") << QByteArray("?") << QByteArray("1.3") << true << QByteArray("?V1.3");
    QTest::newRow("other version text") << QByteArray("?") << QByteArray("2.05b") << true
                                        << QByteArray("?V2.05b");
    QTest::newRow("no version") << QByteArray("?") << QByteArray("1.3") << false << QByteArray("?");
    QTest::newRow("longer ready token") << QByteArray("RDY") << QByteArray("1.28") << true
                                        << QByteArray("RDYV1.28");
}

void TestSimulatedTarget::readyAnswer()
{
    QFETCH(QByteArray, ready);
    QFETCH(QByteArray, version);
    QFETCH(bool, hasVersion);
    QFETCH(QByteArray, expected);
    SimOptions options = inBootloader();
    options.chars.readyChar = ready;
    options.version = version;
    options.hasVersion = hasVersion;
    auto sim = startSim(options);
    QVERIFY(sim);
    RawPtyHost host;
    QVERIFY(host.open(sim->devicePath()));
    QCOMPARE(host.readUntil("^", Patience), "^");

    host.write("@&$");
    // One write on the target's side, so it reaches the host in one piece.
    QCOMPARE(host.readFirstPiece(Patience), expected);
    // Nothing more follows the ready answer until the host sends something.
    QCOMPARE(host.readFor(50), QByteArray());
    // Waits until the simulator has logged "^" and the answer as sent, so that the transcript read
    // next holds both.
    QVERIFY(sim->waitForSent("^" + expected, Patience));
    bool oneWrite = false;
    const Transcript transcript = sim->transcript();
    // Looks for a single Sent entry holding the whole answer, which shows it left in one write and
    // not byte by byte.
    for (const TranscriptEntry &entry : transcript.entries())
        oneWrite = oneWrite || (entry.kind == TranscriptEntry::Kind::Sent && entry.bytes == expected);
    QVERIFY(oneWrite);
    // readyAnswers counts one per start sequence answered.
    QCOMPARE(sim->status().readyAnswers, 1);
}

void TestSimulatedTarget::resetEntersTheBootloader()
{
    auto sim = startSim(SimOptions());
    QVERIFY(sim);
    RawPtyHost host;
    QVERIFY(host.open(sim->devicePath()));
    // Waits until the simulator has seen the host open, so the reset below comes after the open
    // instead of being held for it.
    QVERIFY(sim->waitForHost(true, Patience));

    // From the application.
    sim->reset();
    QCOMPARE(host.readUntil("^", Patience), "^");
    QCOMPARE(sim->state(), TargetState::BootloaderIdle);

    // In the middle of a file: the file is abandoned, the bootloader is idle
    // again and a new download starts with a new handshake.
    host.write("@&$");
    QCOMPARE(host.readUntil("?V1.3", Patience), "?V1.3");
    HexFileBuilder hex;
    hex.addData(0, patternData(32, 1));
    const QList<QByteArray> records = hex.records();
    // The 32 bytes make two data records and an end-of-file record, hence "~~@" for the full file
    // later; only the first is sent before the reset.
    QCOMPARE(sendRecords(host, records.mid(0, 1), "\r\n", Patience), "~");
    sim->reset();
    QCOMPARE(host.readUntil("^", Patience), "^");
    QCOMPARE(sim->state(), TargetState::BootloaderIdle);
    host.write(records.at(1));
    QCOMPARE(host.readFor(100), QByteArray());  // idle: records mean nothing
    host.write("@&$");
    QCOMPARE(host.readUntil("?V1.3", Patience), "?V1.3");
    QCOMPARE(sendRecords(host, records, "\r\n", Patience), "~~@");

    const TargetStatus status = sim->status();
    // Two resets, one from the application and one in the middle of the file; the abandoned file
    // stays in the list, marked as not ended.
    QCOMPARE(status.resets, 2);
    QCOMPARE(status.files.size(), 2);
    QVERIFY(!status.files.at(0).ended);
    QVERIFY(status.files.at(1).ended);
}

void TestSimulatedTarget::nothingGoesOutBeforeTheHostOpens()
{
    auto sim = startSim(inBootloader());
    QVERIFY(sim);
    // Together with starting in the bootloader, this makes two resets before any host is there.
    sim->reset();  // a second reset before anyone listens
    QTest::qWait(60);
    // Nothing is written while the device is closed, yet the state has already moved to the idle
    // bootloader.
    QCOMPARE(sim->sent(), QByteArray());
    QCOMPARE(sim->state(), TargetState::BootloaderIdle);

    RawPtyHost host;
    QVERIFY(host.open(sim->devicePath()));
    // Both active characters were held and come out on opening, and no more after them; resets
    // counts the start in the bootloader as one of the two.
    QCOMPARE(host.readUntil("^^", Patience), "^^");
    QCOMPARE(host.readFor(50), QByteArray());
    QCOMPARE(sim->status().resets, 2);
}

void TestSimulatedTarget::resetAfterTheHostOpens()
{
    SimOptions options;
    options.resetAfterOpenMs = 80;
    auto sim = startSim(options);
    QVERIFY(sim);
    // No host has opened yet, and the reset is timed from opening, so nothing has been sent during
    // this wait.
    QTest::qWait(100);
    QCOMPARE(sim->sent(), QByteArray());

    // Every time the host opens the port, as for repeated "wait for
    // bootloader" downloads.
    for (int open = 1; open <= 2; ++open) {
        RawPtyHost host;
        QElapsedTimer timer;
        timer.start();
        QVERIFY(host.open(sim->devicePath()));
        QCOMPARE(host.readUntil("^", Patience), "^");
        // 75 ms leaves a small margin below the 80 ms resetAfterOpenMs.
        QVERIFY2(timer.elapsed() >= 75, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(sim->status().resets, open);
        host.close();
        // Waits for the close to register before reopening, so each opening starts its own timer
        // and resets equals the number of openings.
        QVERIFY(sim->waitForHost(false, Patience));
    }
}

// A fixture's host that goes away just as the reset its opening brought comes
// due (a station killed, say), while the simulator is held and sees both at
// once, as on a loaded machine: that reset's active character was that
// host's, and is lost with it. Were it kept, the next host would take it for
// its board's, start its download at once, and have the target reset under
// it by the reset of its own opening.
void TestSimulatedTarget::resetDueAsItsHostGoesIsNotTheNextHosts()
{
    SimOptions options;
    options.resetAfterOpenMs = 300;
    // Slow enough answers that the next host's download outlasts that time.
    options.faults.answerDelayMs = 40;
    auto sim = startSim(options);
    QVERIFY(sim);
    RawPtyHost first;
    QVERIFY(first.open(sim->devicePath()));
    QVERIFY(sim->waitForHost(true, Patience));
    // The simulator waits while the condition runs: it sees the host gone
    // only once the reset has come due, both at once.
    QVERIFY(sim->waitUntil(
        [&](const TargetStatus &) {
            // 300 + 100 ms: the reset is already 100 ms overdue when the first host closes, and
            // the simulator sees both only after the condition returns.
            QThread::msleep(options.resetAfterOpenMs + 100);
            first.close();
            return true;
        },
        Patience));
    QVERIFY(sim->waitForHost(false, Patience));
    // The first host's reset still counts, even though its '^' goes nowhere.
    QCOMPARE(sim->status().resets, 1);

    RawPtyHost next;
    QVERIFY(next.open(sim->devicePath()));
    QCOMPARE(next.readUntil("^", Patience), "^");
    // The reset of this host's own opening, not one kept from before it.
    QCOMPARE(sim->status().resets, 2);
    next.write("@&$");
    QCOMPARE(next.readUntil("?V1.3", Patience), "?V1.3");
    HexFileBuilder hex;
    hex.addData(0, patternData(160, 3));
    // 160 bytes make ten data records and an end-of-file record; eleven answers at 40 ms each take
    // at least 440 ms, past the 300 ms reset time.
    QCOMPARE(sendRecords(next, hex.records(), "\r\n", Patience), QByteArray(hex.records().size() - 1, '~') + '@');
    // Still two after the whole download: no held-over reset fired during it.
    QCOMPARE(sim->status().resets, 2);
}

void TestSimulatedTarget::flashFile_data()
{
    QTest::addColumn<quint32>("address");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("recordSize");
    QTest::addColumn<HexFileBuilder::Addressing>("addressing");
    QTest::addColumn<HexFileBuilder::LineEnding>("ending");
    using A = HexFileBuilder::Addressing;
    using E = HexFileBuilder::LineEnding;
    // Records carry line ends CR LF, LF or none; all three must be accepted.
    QTest::newRow("CR LF, from 0") << 0u << 100 << 16 << A::ExtendedLinear << E::CrLf;
    QTest::newRow("LF only, odd start") << 0x123u << 77 << 32 << A::ExtendedLinear << E::Lf;
    QTest::newRow("no line ends") << 0x40u << 64 << 16 << A::ExtendedLinear << E::None;
    // 0x1FFE0 plus 96 bytes ends at 0x20040, so the file crosses 0x20000 and needs a new extended
    // address record partway.
    QTest::newRow("extended linear, across 64 KiB") << 0x1FFE0u << 96 << 16 << A::ExtendedLinear << E::CrLf;
    // 0x2FFF8 plus 40 bytes ends at 0x30020, crossing a 64 KiB boundary with segment addressing
    // instead.
    QTest::newRow("extended segment, across 64 KiB") << 0x2FFF8u << 40 << 16 << A::ExtendedSegment
                                                     << E::CrLf;
}

void TestSimulatedTarget::flashFile()
{
    QFETCH(quint32, address);
    QFETCH(int, size);
    QFETCH(int, recordSize);
    QFETCH(HexFileBuilder::Addressing, addressing);
    QFETCH(HexFileBuilder::LineEnding, ending);
    auto sim = startSim(inBootloader());
    QVERIFY(sim);
    RawPtyHost host;
    QVERIFY(openAndHandshake(*sim, host));

    const QByteArray data = patternData(size, 2);
    HexFileBuilder hex;
    hex.setAddressing(addressing).setRecordSize(recordSize).addData(address, data);
    const QList<QByteArray> records = hex.records();
    // The line ending is the text between records, and LineEnding::None sends the records back to
    // back.
    const QByteArray answers = sendRecords(host, records, HexFileBuilder::lineEnd(ending), Patience);
    // Every record but the last is answered '~', and the end-of-file record '@'.
    QCOMPARE(answers, QByteArray(records.size() - 1, '~') + "@");

    const MemoryImage flash = sim->flash();
    QCOMPARE(flash.bytes(address, size), data);
    // writtenCount counts only the bytes the file wrote, and end() is one past the last; for
    // example 0x123 + 77 gives 0x170.
    QCOMPARE(flash.writtenCount(), qint64(size));
    QCOMPARE(flash.end(), address + quint32(size));
    QVERIFY(sim->eeprom().isEmpty());
    const TargetStatus status = sim->status();
    QCOMPARE(status.state, TargetState::BootloaderIdle);  // the download is over
    QCOMPARE(status.files.size(), 1);
    QCOMPARE(status.files.at(0).memory, FileSummary::Memory::Flash);
    // The file summary counts every record, address and end-of-file records included.
    QCOMPARE(status.files.at(0).records, int(records.size()));
    QVERIFY(status.files.at(0).ended);
    QVERIFY(!status.files.at(0).endedWithErrors);
}

void TestSimulatedTarget::eepromFile_data()
{
    QTest::addColumn<bool>("flashFollows");
    QTest::newRow("EEPROM file alone") << false;
    QTest::newRow("EEPROM file, then the flash file") << true;
}

void TestSimulatedTarget::eepromFile()
{
    QFETCH(bool, flashFollows);
    auto sim = startSim(inBootloader());
    QVERIFY(sim);
    RawPtyHost host;
    QVERIFY(openAndHandshake(*sim, host));

    const QByteArray eepromData = patternData(40, 3);
    const QByteArray flashData = patternData(48, 4);
    HexFileBuilder eepromHex;
    eepromHex.addData(0x10, eepromData);
    HexFileBuilder flashHex;
    flashHex.addData(0x200, flashData);

    // '*' announces an EEPROM file, and '!' after it says a flash file follows in the same
    // download.
    host.write(flashFollows ? "*!" : "*");  // the announcement gets no answer
    // 40 bytes from 0x10 make three data records of 16, 16 and 8 bytes, then end of file, hence
    // "~~~@".
    QCOMPARE(sendRecords(host, eepromHex.records(), "\r\n", Patience), "~~~@");
    if (flashFollows) {
        // No new handshake: the next records are the flash file's.
        QCOMPARE(sim->state(), TargetState::Receiving);
        QCOMPARE(sendRecords(host, flashHex.records(), "\r\n", Patience), "~~~@");
    } else {
        QCOMPARE(sim->state(), TargetState::BootloaderIdle);
    }

    QCOMPARE(sim->eeprom().bytes(0x10, 40), eepromData);
    QCOMPARE(sim->eeprom().writtenCount(), qint64(40));
    const TargetStatus status = sim->status();
    QCOMPARE(status.files.first().memory, FileSummary::Memory::Eeprom);
    if (flashFollows) {
        QCOMPARE(sim->flash().bytes(0x200, 48), flashData);
        QCOMPARE(sim->flash().writtenCount(), qint64(48));
        // An EEPROM file and a flash file are two entries in status.files, in the order received.
        QCOMPARE(status.files.size(), 2);
        QCOMPARE(status.files.at(1).memory, FileSummary::Memory::Flash);
        QCOMPARE(status.state, TargetState::BootloaderIdle);
    } else {
        QVERIFY(sim->flash().isEmpty());
        QCOMPARE(status.files.size(), 1);
    }
}

void TestSimulatedTarget::badRecords_data()
{
    // A good 16-byte data record at 0x10; the first three rows spoil it in different ways.
    const QByteArray good = HexFileBuilder::record(0x00, 0x0010, patternData(16, 5));
    QTest::addColumn<QByteArray>("bad");
    QTest::newRow("bad checksum") << HexFileBuilder::withBadChecksum(good);
    QTest::newRow("changed data, old checksum") << HexFileBuilder::withChangedData(good);
    QTest::newRow("not a hex digit") << HexFileBuilder::withBadDigit(good);
    QTest::newRow("unknown type") << HexFileBuilder::record(0x07, 0, QByteArray("\x01", 1));
    // A type not known, an end-of-file record that carries data and a type-04 address record with
    // one data byte are all answered '-', like a bad checksum.
    QTest::newRow("end of file with data") << HexFileBuilder::record(0x01, 0, QByteArray("\x01", 1));
    QTest::newRow("address record of one byte") << HexFileBuilder::record(0x04, 0, QByteArray("\x01", 1));
}

void TestSimulatedTarget::badRecords()
{
    QFETCH(QByteArray, bad);
    auto sim = startSim(inBootloader());
    QVERIFY(sim);
    RawPtyHost host;
    QVERIFY(openAndHandshake(*sim, host));

    const QByteArray data = patternData(16, 5);
    const QByteArray good = HexFileBuilder::record(0x00, 0x0010, data);
    host.write(bad + "\r\n");
    QCOMPARE(host.readCount(1, Patience), "-");
    QCOMPARE(host.readFor(30), QByteArray());  // one answer per record
    // The refused record stored nothing.
    QVERIFY(sim->flash().isEmpty());
    // The host's resend goes through, but the file reports that errors occurred.
    QCOMPARE(sendRecords(host, {good, HexFileBuilder::endOfFileRecord()}, "\r\n", Patience), "~#");
    QCOMPARE(sim->flash().bytes(0x10, 16), data);
    const TargetStatus status = sim->status();
    // One checksum-error answer in all, for the bad record only.
    QCOMPARE(status.checksumErrorAnswers, 1);
    QVERIFY(status.files.at(0).endedWithErrors);
}

void TestSimulatedTarget::startSequenceStartsOverFromAStoppedDownload_data()
{
    // What the stopped host had sent, and whether the target answers it.
    QTest::addColumn<QByteArray>("stoppedAfter");
    QTest::addColumn<QByteArray>("answersSoFar");
    const QByteArray first = HexFileBuilder::record(0x00, 0x0100, patternData(16, 8));
    const QByteArray second = HexFileBuilder::record(0x00, 0x0110, patternData(16, 9));
    QTest::newRow("between two records of the flash file")
        << first + "\r\n" + second + "\r\n" << QByteArray("~~");
    // A record with no line end is complete by its own length and answered at once, so the host
    // sees '~' before stopping.
    QTest::newRow("after the first record, no line end") << first << QByteArray("~");
    // The start sequence's first character ends the cut record; the rest of
    // the sequence still counts.
    QTest::newRow("in the middle of a record") << first + "\r\n" + second.left(20) << QByteArray("~");
    // After "*!" the first record goes to the EEPROM, and the download stops inside the EEPROM
    // file.
    QTest::newRow("in the middle of an EEPROM file that a flash file follows")
        << "*!" + first + "\r\n" << QByteArray("~");
    QTest::newRow("between the EEPROM file and the flash file")
        << "*!" + first + "\r\n" + HexFileBuilder::endOfFileRecord() + "\r\n" << QByteArray("~@");
}

void TestSimulatedTarget::startSequenceStartsOverFromAStoppedDownload()
{
    QFETCH(QByteArray, stoppedAfter);
    QFETCH(QByteArray, answersSoFar);
    auto sim = startSim(inBootloader());
    QVERIFY(sim);
    RawPtyHost host;
    QVERIFY(openAndHandshake(*sim, host));
    host.write(stoppedAfter);
    // The target still counts itself as receiving: a stopped host alone does not end the download.
    QCOMPARE(host.readCount(answersSoFar.size(), Patience), answersSoFar);
    QCOMPARE(sim->state(), TargetState::Receiving);

    // The next download, as the host starts any: jump command, then the
    // start sequence, without waiting for the silence of a cut record.
    host.write("$@&$");
    // readUntil also returns any answer given before the ready answer, such as one to a cut
    // record, so only the end is checked.
    const QByteArray reply = host.readUntil("?V1.3", Patience);
    QVERIFY2(reply.endsWith("?V1.3"), reply.constData());
    // Two ready answers, the handshake and this restart.
    QCOMPARE(sim->status().readyAnswers, 2);

    const QByteArray data = patternData(40, 10);
    HexFileBuilder hex;
    hex.addData(0x0300, data);
    // The new file goes to the flash even when the stopped download had announced an EEPROM file.
    QCOMPARE(sendRecords(host, hex.records(), "\r\n", Patience), "~~~@");
    QCOMPARE(sim->flash().bytes(0x0300, 40), data);
    QCOMPARE(sim->status().files.last().memory, FileSummary::Memory::Flash);
    QCOMPARE(sim->state(), TargetState::BootloaderIdle);
}

void TestSimulatedTarget::incompleteRecordIsAnsweredAfterSilence()
{
    SimOptions options = inBootloader();
    // After 80 ms of silence, a partly sent record is answered as malformed.
    options.incompleteRecordMs = 80;
    auto sim = startSim(options);
    QVERIFY(sim);
    RawPtyHost host;
    QVERIFY(openAndHandshake(*sim, host));

    const QByteArray good = HexFileBuilder::record(0x00, 0, patternData(16, 6));
    QElapsedTimer timer;
    timer.start();
    host.write(HexFileBuilder::truncated(good, 20));
    QCOMPARE(host.readCount(1, Patience), "-");
    // 75 ms leaves a margin below the 80 ms of silence.
    QVERIFY2(timer.elapsed() >= 75, qPrintable(QString::number(timer.elapsed())));
    // A record cut short by the next start code is malformed at once.
    host.write(HexFileBuilder::truncated(good, 12) + good);
    QCOMPARE(host.readCount(2, Patience), "-~");
    // Both cut records count as checksum errors, the one timed out and the one cut by the next
    // start code.
    QCOMPARE(sim->status().checksumErrorAnswers, 2);
}

void TestSimulatedTarget::recordFaults_data()
{
    QTest::addColumn<FaultOptions>("faults");
    QTest::addColumn<QByteArray>("answers");
    QTest::addColumn<int>("missingRecord");  // 0-based data record not stored, -1 none

    // Records here count from 1 over all four, three data records and end of file:
    // checksumErrorRecord = 2 spoils the second, so the answers are '~', then '-' and '~' for its
    // resend.
    FaultOptions checksumOnce;
    checksumOnce.checksumErrorRecord = 2;
    QTest::newRow("checksum error once") << checksumOnce << QByteArray("~-~~#") << -1;
    FaultOptions checksumTwice = checksumOnce;
    checksumTwice.checksumErrorTimes = 2;
    QTest::newRow("checksum error twice") << checksumTwice << QByteArray("~--~~#") << -1;
    FaultOptions checksumThrice = checksumOnce;
    checksumThrice.checksumErrorTimes = 3;
    // Three errors use up all three sends of the second record, so its 16 bytes (0-based data
    // record 1) are never stored, and the file ends with '#'.
    QTest::newRow("checksum error until the host gives up") << checksumThrice << QByteArray("~---~#") << 1;
    FaultOptions checksumAtEnd;
    checksumAtEnd.checksumErrorRecord = 4;
    // Record 4 is the end-of-file record: its resend is answered '#' because of the earlier error.
    QTest::newRow("checksum error on the end-of-file record") << checksumAtEnd << QByteArray("~~~-#") << -1;
    FaultOptions page;
    page.pageErrorRecord = 2;
    // A page error is final for sendRecords, so the second record is not resent and its bytes stay
    // blank.
    QTest::newRow("page error") << page << QByteArray("~%~#") << 1;
    FaultOptions silentOnce;
    silentOnce.silentRecord = 2;
    // '.' is a send left unanswered for the 150 ms wait; the resend is answered, and the file
    // still ends with '@', as silence is no error answer.
    QTest::newRow("no answer once") << silentOnce << QByteArray("~.~~@") << -1;
    FaultOptions silentTwice;
    silentTwice.silentRecord = 3;
    silentTwice.silentTimes = 2;
    // silentTimes = 2 on the third record gives two silent sends before the third send is
    // answered.
    QTest::newRow("no answer twice") << silentTwice << QByteArray("~~..~@") << -1;
}

void TestSimulatedTarget::recordFaults()
{
    QFETCH(FaultOptions, faults);
    QFETCH(QByteArray, answers);
    QFETCH(int, missingRecord);
    SimOptions options = inBootloader();
    options.faults = faults;
    auto sim = startSim(options);
    QVERIFY(sim);
    RawPtyHost host;
    QVERIFY(openAndHandshake(*sim, host));

    const QByteArray data = patternData(48, 7);
    HexFileBuilder hex;
    hex.addData(0, data);
    // The 150 ms wait keeps each silent send short.
    QCOMPARE(sendRecords(host, hex.records(), "\r\n", 150), answers);

    for (int record = 0; record < 3; ++record) {
        // The range of the missing record stays 0xFF, the blank value of unwritten flash.
        const QByteArray expected = record == missingRecord ? QByteArray(16, char(0xFF))
                                                            : data.mid(record * 16, 16);
        QCOMPARE(sim->flash().bytes(quint32(record * 16), 16), expected);
    }

    // Record numbers start again with the next download.
    host.write("@&$");
    QCOMPARE(host.readUntil("?V1.3", Patience), "?V1.3");
    QCOMPARE(sendRecords(host, hex.records(), "\r\n", 150), answers);
}

void TestSimulatedTarget::answerTiming_data()
{
    QTest::addColumn<int>("answerDelayMs");
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("pageWriteMs");
    QTest::addColumn<QList<int>>("minimumMs");  // per record: 3 data records of 16 bytes, end of file
    QTest::newRow("no delays") << 0 << 0 << 0 << QList<int>{0, 0, 0, 0};
    // The delay applies to every answer, the end-of-file answer included.
    QTest::newRow("answer delay") << 70 << 0 << 0 << QList<int>{70, 70, 70, 70};
    // Pages of 32 bytes: the second record fills page 0; the end of the file
    // writes the half-filled page 1.
    QTest::newRow("page write time") << 0 << 0 << 60 << QList<int>{0, 60, 0, 60};
    // 4800 baud: 43 characters of a record take 89.6 ms, the 11 of the
    // end-of-file record 22.9 ms, and the answer 2.1 ms more.
    QTest::newRow("wire time at 4800 baud") << 0 << 4800 << 0 << QList<int>{91, 91, 91, 25};
}

void TestSimulatedTarget::answerTiming()
{
    QFETCH(int, answerDelayMs);
    QFETCH(int, baud);
    QFETCH(int, pageWriteMs);
    QFETCH(QList<int>, minimumMs);
    SimOptions options = inBootloader();
    options.faults.answerDelayMs = answerDelayMs;
    options.baudRate = baud;
    options.faults.pageWriteMs = pageWriteMs;
    options.faults.pageSize = 32;
    auto sim = startSim(options);
    QVERIFY(sim);
    RawPtyHost host;
    QVERIFY(openAndHandshake(*sim, host));

    HexFileBuilder hex;
    hex.addData(0, patternData(48, 8));
    const QList<QByteArray> records = hex.records();
    // 48 bytes make three data records of 16 and an end-of-file record, matching the four timings
    // in each row.
    QCOMPARE(records.size(), minimumMs.size());
    QList<qint64> took;
    for (const QByteArray &record : records) {
        QElapsedTimer timer;
        timer.start();
        // Records go without a line end, so the wire time counts only the record's own characters.
        host.write(record);
        const QByteArray answer = host.readCount(1, Patience);
        took.append(timer.elapsed());
        QVERIFY(answer == "~" || answer == "@");
    }
    for (int i = 0; i < records.size(); ++i) {
        // Only lower bounds are checked, with one millisecond of slack; a slow machine can only
        // make answers later.
        QVERIFY2(took.at(i) >= minimumMs.at(i) - 1,
                 qPrintable(QStringLiteral("record %1 answered after %2 ms").arg(i + 1).arg(took.at(i))));
    }
    // The answers without a delay came clearly sooner than the delayed ones.
    if (answerDelayMs == 0 && baud == 0 && pageWriteMs == 0) {
        for (qint64 t : took)
            QVERIFY2(t < 50, qPrintable(QString::number(t)));
    }
}

void TestSimulatedTarget::answersAByteAtATime_data()
{
    QTest::addColumn<int>("gapUs");
    QTest::addColumn<int>("baud");
    QTest::newRow("2 ms apart, no wire time") << 2000 << 0;
    // At 19200 baud each byte takes about half a millisecond on the wire, well below the 5 ms gap.
    QTest::newRow("5 ms apart at 19200") << 5000 << 19200;
}

// The ready answer is written a byte at a time, each at least the gap after
// the one before it: the last byte cannot arrive sooner than four gaps after
// the request. (How the bytes fall into pieces on the reading side depends on
// how promptly a loaded machine lets the reader run, so only this lower bound
// is held.)
void TestSimulatedTarget::answersAByteAtATime()
{
    QFETCH(int, gapUs);
    QFETCH(int, baud);
    SimOptions options = inBootloader();
    options.answerByteGapUs = gapUs;
    options.baudRate = baud;
    auto sim = startSim(options);
    QVERIFY(sim);
    RawPtyHost host;
    QVERIFY(host.open(sim->devicePath()));
    QCOMPARE(host.readUntil("^", Patience), "^");
    QElapsedTimer clock;
    clock.start();
    host.write("@&$");
    QByteArray all;
    // Reads piece by piece until the whole ready answer is in, however the bytes were split.
    while (!all.contains("?V1.3") && clock.elapsed() < Patience)
        all += host.readFirstPiece(Patience);
    const qint64 lastArrivalUs = clock.nsecsElapsed() / 1000;
    QCOMPARE(all, "?V1.3");
    // The five bytes of "?V1.3" have four gaps between them; with 1000 us of slack, a 2000 us gap
    // means at least 7000 us.
    QVERIFY2(lastArrivalUs >= 4 * qint64(gapUs) - 1000,
             qPrintable(QStringLiteral("the whole answer came %1 us after the request").arg(lastArrivalUs)));
}

void TestSimulatedTarget::xoffHoldsTheHost_data()
{
    QTest::addColumn<bool>("hostHonoursXoff");
    QTest::newRow("host with XON/XOFF") << true;
    QTest::newRow("host ignoring XOFF") << false;
}

void TestSimulatedTarget::xoffHoldsTheHost()
{
    QFETCH(bool, hostHonoursXoff);
    SimOptions options = inBootloader();
    // After answering the first record the target sends XOFF and holds it 150 ms before XON.
    options.faults.xoffRecord = 1;
    options.faults.xoffHoldMs = 150;
    auto sim = startSim(options);
    QVERIFY(sim);
    RawPtyHost host;
    // The second argument sets whether the host's terminal honours XON/XOFF.
    QVERIFY(host.open(sim->devicePath(), hostHonoursXoff));
    QCOMPARE(host.readUntil("^", Patience), "^");
    host.write("@&$");
    QCOMPARE(host.readUntil("?V1.3", Patience), "?V1.3");

    HexFileBuilder hex;
    hex.addData(0, patternData(32, 9));
    const QList<QByteArray> records = hex.records();
    host.write(records.at(0));
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(host.readUntil("~", Patience).left(1), "~");
    host.write(records.at(1));  // at once: held back by the driver, if it honours XOFF
    const QByteArray rest = host.readUntil("~", Patience);
    const qint64 secondAnswer = timer.elapsed();
    // The target is busy while it holds XOFF: the next answer comes after XON.
    QVERIFY2(secondAnswer >= 140, qPrintable(QString::number(secondAnswer)));
    // The target's own output is the same either way: '^', the ready answer, '~', XOFF, XON, then
    // the second '~'.
    QCOMPARE(sim->sent(), "^?V1.3~\x13\x11~");
    if (hostHonoursXoff) {
        // The driver consumed XOFF and XON and held the record back.
        QCOMPARE(rest, "~");
        QCOMPARE(sim->status().flowViolations, 0);
    } else {
        // XOFF and XON arrive as data; the record came in while XOFF held.
        QVERIFY(rest.endsWith("\x11~"));
        // flowViolations counts bytes, here every byte of the second record.
        QCOMPARE(sim->status().flowViolations, int(records.at(1).size()));
    }
}

void TestSimulatedTarget::deviceVanishes()
{
    SimOptions options = inBootloader();
    // The target disappears when the second record comes.
    options.faults.vanishRecord = 2;
    auto sim = startSim(options);
    QVERIFY(sim);
    RawPtyHost host;
    QVERIFY(openAndHandshake(*sim, host));
    HexFileBuilder hex;
    hex.addData(0, patternData(48, 10));
    const QList<QByteArray> records = hex.records();
    // An empty between text sends records without line ends.
    QCOMPARE(sendRecords(host, records.mid(0, 1), "", Patience), "~");
    host.write(records.at(1));
    QVERIFY(sim->waitForState(TargetState::Vanished, Patience));
    host.readFor(100);
    // The host sees a hang-up, and the device node no longer exists.
    QVERIFY(host.hungUp());
    QVERIFY(!QFileInfo::exists(sim->devicePath()));
    // The first 32 bytes match, so the second record was still stored before the target vanished.
    QCOMPARE(sim->flash().bytes(0, 32), patternData(48, 10).left(32));
}

void TestSimulatedTarget::beyondTheMemory()
{
    SimOptions options = inBootloader();
    options.flashSize = 0x100;
    auto sim = startSim(options);
    QVERIFY(sim);
    RawPtyHost host;
    QVERIFY(openAndHandshake(*sim, host));
    HexFileBuilder hex;
    // With flashSize 0x100, the 16 bytes at 0xF8 run 8 bytes past the end and are refused whole
    // with '%'; the address record for 0x10000 gets '~', its data '%', and the end of file '#'.
    hex.addData(0xF8, patternData(16, 11)).addData(0x10000, patternData(4, 12));
    QCOMPARE(sendRecords(host, hex.records(), "\r\n", Patience), "%~%#");
    // Nothing was stored, not even the part of the first record inside the flash.
    QVERIFY(sim->flash().isEmpty());
}

void TestSimulatedTarget::imageFiles_data()
{
    QTest::addColumn<OutputOptions::ImageFormat>("format");
    QTest::newRow("binary") << OutputOptions::ImageFormat::Binary;
    QTest::newRow("Intel HEX") << OutputOptions::ImageFormat::IntelHex;
}

void TestSimulatedTarget::imageFiles()
{
    QFETCH(OutputOptions::ImageFormat, format);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    SimOptions options = inBootloader();
    // The same format is used for both the flash and the EEPROM image.
    options.output.format = format;
    options.output.flashPath = dir.filePath("flash.out");
    options.output.eepromPath = dir.filePath("eeprom.out");
    options.output.transcriptPath = dir.filePath("transcript.txt");
    auto sim = startSim(options);
    QVERIFY(sim);
    RawPtyHost host;
    QVERIFY(openAndHandshake(*sim, host));

    const QByteArray eepromData = patternData(20, 13);
    const QByteArray flashData = patternData(70, 14);
    HexFileBuilder eepromHex;
    eepromHex.addData(0x08, eepromData);
    HexFileBuilder flashHex;
    // 0x10100 lies above 64 KiB, so the HEX text needs an extended address record and the binary
    // image is padded with 0xFF from 0.
    flashHex.addData(0x10100, flashData);
    host.write("*!");
    // 20 EEPROM bytes give two records and end of file; the flash file has its address record and
    // five data records for 70 bytes, hence six '~' before its '@'.
    QCOMPARE(sendRecords(host, eepromHex.records() + flashHex.records(), "\r\n", Patience), "~~@~~~~~~@");
    // stop() comes before writeOutputs, so no further bytes change the images while they are
    // written.
    sim->stop();
    QString error;
    QVERIFY2(sim->writeOutputs(&error), qPrintable(error));

    QFile flashFile(options.output.flashPath);
    QFile eepromFile(options.output.eepromPath);
    QVERIFY(flashFile.open(QIODevice::ReadOnly));
    QVERIFY(eepromFile.open(QIODevice::ReadOnly));
    if (format == OutputOptions::ImageFormat::Binary) {
        QCOMPARE(flashFile.readAll(), QByteArray(0x10100, char(0xFF)) + flashData);
        QCOMPARE(eepromFile.readAll(), QByteArray(0x08, char(0xFF)) + eepromData);
    } else {
        // The same text a HEX file of that data has, record for record.
        QCOMPARE(flashFile.readAll(), flashHex.text());
        QCOMPARE(eepromFile.readAll(), eepromHex.text());
    }
    QFile transcript(options.output.transcriptPath);
    QVERIFY(transcript.open(QIODevice::ReadOnly));
    const QByteArray text = transcript.readAll();
    // Each transcript line holds the direction and the bytes in quotes, CR LF written as escapes.
    QVERIFY(text.contains(" RX \"@&$\"\n"));
    QVERIFY(text.contains(" TX \"?V1.3\"\n"));
    QVERIFY(text.contains(" RX \"" + flashHex.records().first() + "\\r\\n\"\n"));
    QVERIFY(text.contains(" TX \"~\"\n"));
}

// A simulator left running keeps no record of the line unless asked: the
// protocol and its counts work the same either way.
void TestSimulatedTarget::historyOnlyWhenAsked_data()
{
    QTest::addColumn<bool>("keepHistory");
    QTest::addColumn<QByteArray>("received");
    QTest::addColumn<QByteArray>("sent");
    // 21 ready answers: the handshake plus 20 more start sequences, after the single '^' of
    // opening.
    QTest::newRow("kept") << true << QByteArray("@&$").repeated(21) << "^" + QByteArray("?V1.3").repeated(21);
    QTest::newRow("not kept") << false << QByteArray() << QByteArray();
}

void TestSimulatedTarget::historyOnlyWhenAsked()
{
    SimOptions options = inBootloader();
    QFETCH(bool, keepHistory);
    QFETCH(QByteArray, received);
    QFETCH(QByteArray, sent);
    options.keepHistory = keepHistory;
    auto sim = startSim(options);
    QVERIFY(sim);
    RawPtyHost host;
    QVERIFY(openAndHandshake(*sim, host));
    for (int round = 0; round < 20; ++round) {
        host.write("@&$");
        QCOMPARE(host.readUntil("?V1.3", Patience), QByteArray("?V1.3"));
    }
    // Waits until everything the host wrote has been read, so the counters and history below are
    // final.
    QVERIFY(sim->waitUntilDrained(Patience));

    // readyAnswers counts the same whether or not history is kept.
    QCOMPARE(sim->status().readyAnswers, 21);
    QCOMPARE(sim->received(), received);
    QCOMPARE(sim->sent(), sent);
    QCOMPARE(sim->transcript().entries().isEmpty(), !keepHistory);
}

void TestSimulatedTarget::programKeepsHistoryOnlyForATranscript_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("keepHistory");
    // --link alone leaves history off, and --transcript alone turns it on.
    QTest::newRow("no transcript") << QStringList{"--link", "/tmp/x"} << false;
    QTest::newRow("with a transcript") << QStringList{"--transcript", "/tmp/t.txt"} << true;
}

void TestSimulatedTarget::programKeepsHistoryOnlyForATranscript()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, keepHistory);
    SimCommandLine line;
    QString error;
    QVERIFY2(parseSimCommandLine(QStringList{"tarnwick-sim"} + arguments, &line, &error), qPrintable(error));
    QCOMPARE(line.options.keepHistory, keepHistory);
}

// What a host wrote is counted only once the simulator has read it all.
void TestSimulatedTarget::drainedMeansEverythingWasRead()
{
    SimOptions options;
    options.baudRate = 115200; // the bytes also take wire time to arrive
    auto sim = startSim(options);
    QVERIFY(sim);
    RawPtyHost host;
    QVERIFY(host.open(sim->devicePath()));
    const QByteArray bytes = QByteArray("no jump command here ").repeated(50);
    host.write(bytes);
    // Without this wait, bytes still on their way at 115200 baud would be missing from received().
    QVERIFY(sim->waitUntilDrained(Patience));
    QCOMPARE(sim->received(), bytes);
}

void TestSimulatedTarget::programLinksAndEndsCleanly()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // As on a new account: the settings folder that holds the link does not
    // exist yet.
    const QString link = dir.filePath("config/tarnwick/com1");
    QVERIFY(QFileInfo::exists(programPath()));
    QProcess program;
    // The program reads the \x21 escape, so its end-of-file answer arrives as "OK!".
    program.start(programPath(),
                  {"--link", link, "--in-bootloader", "--bootloader-version", "1.4", "--complete-ok",
                   "OK\\x21", "--flash-out", dir.filePath("flash.bin"), "--transcript",
                   dir.filePath("transcript.txt")});
    QVERIFY(program.waitForStarted());
    QVERIFY(program.waitForReadyRead(5000));
    // The program's first output line is the pseudo-terminal's device path, which the link must
    // point to.
    const QString device = QString::fromLocal8Bit(program.readLine()).trimmed();
    QVERIFY2(device.startsWith("/dev/"), qPrintable(device));
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(QFileInfo(link).symLinkTarget(), device);

    {
        RawPtyHost host;
        QVERIFY(host.open(link));
        QCOMPARE(host.readUntil("^", Patience), "^");
        host.write("$@&$");
        QCOMPARE(host.readUntil("?V1.4", Patience), "?V1.4");
        HexFileBuilder hex;
        hex.addData(0x10, patternData(32, 15));
        // Two data records of 16 bytes, then the "OK!" of --complete-ok.
        QCOMPARE(sendRecords(host, hex.records(), "\r\n", Patience), "~~OK!");
        ::kill(pid_t(program.processId()), SIGUSR1);  // reset
        QCOMPARE(host.readUntil("^", Patience), "^");
    }

    program.terminate();  // SIGTERM
    QVERIFY(program.waitForFinished(5000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    // On SIGTERM the program exits normally with code 0 and removes its link.
    QVERIFY(!QFileInfo(link).isSymLink());
    QVERIFY(!QFileInfo::exists(link));
    QFile flash(dir.filePath("flash.bin"));
    QVERIFY(flash.open(QIODevice::ReadOnly));
    // The binary image is padded with 0xFF from 0 up to 0x10.
    QCOMPARE(flash.readAll(), QByteArray(0x10, char(0xFF)) + patternData(32, 15));
    QFile transcript(dir.filePath("transcript.txt"));
    QVERIFY(transcript.open(QIODevice::ReadOnly));
    QVERIFY(transcript.readAll().contains(" TX \"OK!\"\n"));
}

void TestSimulatedTarget::programRefusesBadOptions_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("named");
    QTest::newRow("rate not a number") << QStringList{"--baud", "fast"} << "--baud";
    QTest::newRow("negative start-up") << QStringList{"--startup-ms", "-5"} << "--startup-ms";
    QTest::newRow("byte gap not a time") << QStringList{"--byte-gap-ms", "-1"} << "--byte-gap-ms";
    QTest::newRow("unknown format") << QStringList{"--format", "srec"} << "--format";
    QTest::newRow("broken escape") << QStringList{"--ready", "\\x4"} << "--ready";
    QTest::newRow("unknown option") << QStringList{"--colour"} << "colour";
    // PLAINFILE is swapped below for a real file, which the program must refuse to replace with
    // its link.
    QTest::newRow("link over a plain file") << QStringList{"--link", "PLAINFILE"} << "PLAINFILE";
}

void TestSimulatedTarget::programRefusesBadOptions()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, named);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString plain = dir.filePath("com1");
    QFile file(plain);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("keep me");
    file.close();
    arguments.replaceInStrings("PLAINFILE", plain);
    named.replace("PLAINFILE", plain);

    QProcess program;
    program.start(programPath(), arguments);
    QVERIFY(program.waitForFinished(5000));
    // Every refusal exits non-zero, names the culprit on standard error, prints nothing on
    // standard output and leaves the plain file as it was.
    QVERIFY(program.exitCode() != 0);
    const QString message = QString::fromLocal8Bit(program.readAllStandardError());
    QVERIFY2(message.contains(named), qPrintable(message));
    QVERIFY(program.readAllStandardOutput().isEmpty());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), "keep me");
}

void TestSimulatedTarget::programHelpNamesEveryOption()
{
    QProcess program;
    program.start(programPath(), {"--help"});
    QVERIFY(program.waitForFinished(5000));
    QCOMPARE(program.exitCode(), 0);
    const QString help = QString::fromLocal8Bit(program.readAllStandardOutput());
    // Every option and each signal the program handles must appear in the --help output.
    const QStringList options = {
        "--link", "--jump", "--active", "--start", "--ready", "--eeprom-write", "--line-complete",
        "--page-error", "--checksum-error", "--complete-errors", "--complete-ok",
        "--bootloader-version", "--no-version", "--in-bootloader", "--reset-after", "--startup-ms",
        "--baud", "--incomplete-ms", "--flash-size", "--eeprom-size", "--checksum-error-at",
        "--checksum-error-times", "--page-error-at", "--silent-at", "--silent-times", "--xoff-at",
        "--xoff-ms", "--vanish-at", "--byte-gap-ms", "--answer-delay-ms", "--page-write-ms", "--page-size",
        "--flash-out", "--eeprom-out", "--format", "--transcript", "SIGUSR1", "SIGUSR2", "SIGTERM"};
    for (const QString &option : options)
        QVERIFY2(help.contains(option), qPrintable(option));
}

QTEST_GUILESS_MAIN(TestSimulatedTarget)
#include "test_simulated_target.moc"
