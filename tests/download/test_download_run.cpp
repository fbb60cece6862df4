/*
 * Drives whole downloads through the DownloadRig: a simulated target on a pseudo-terminal, a
 * headless host that journals what a window would show, scripted message boxes and a clock ten
 * times as fast. A test sets the rig's settings and the simulator's faults, runs a DownloadRun,
 * then checks the outcome, the boxes shown, what the target received and stored, the host's
 * statuses and journal, and that port and host were released. RecordingObserver takes the
 * observer's place where a test needs the order of events. Tests with a second run reset the
 * simulator and clear the boxes in between, since both carry over in the rig.
 */
#include "download_rig.h"

#include "download/download_texts.h"
#include "platform/line_settings_text.h"

#include <QFileInfo>

namespace T = DownloadTexts;

// addColumn and QFETCH need these types registered with the meta-type system to carry them in data
// rows.
Q_DECLARE_METATYPE(DownloadOutcome)
Q_DECLARE_METATYPE(Failure::Cause)

namespace {

// The events of a run as short lines, statuses left out.
class RecordingObserver : public DownloadObserver
{
public:
    // Each event adds one short line, so a single list comparison checks their whole order.
    QStringList events;
    // Statuses are kept apart so that the event list can be compared without them; tests check
    // only their first, last and counts.
    QList<StatusKind> statuses;

    void runStarted() override { events << "started"; }
    void statusChanged(StatusKind kind, const QString &) override { statuses << kind; }
    void handshakeStarted() override { events << "handshake"; }
    void versionKnown(const BootloaderVersion &version) override
    {
        // The number goes through double so that arg writes it as a decimal, as in "version 1.3".
        events << QStringLiteral("version %1").arg(double(version.number));
    }
    void eepromRefused(const BootloaderVersion &) override { events << "refused"; }
    void fileStarted(const FileStart &file) override
    {
        // Only the file's name is written, so the expected text does not depend on the temporary
        // folder's path.
        events << QStringLiteral("%1 %2: %3 lines, %4 to send")
                      .arg(file.memory == MemoryKind::Eeprom ? "EEPROM" : "flash", QFileInfo(file.path).fileName())
                      .arg(file.lines)
                      .arg(file.linesToSend);
    }
    void linesDone(int done) override { events << QStringLiteral("done %1").arg(done); }
    void lineAnswered(int line, int sends, LineAnswer answer) override
    {
        // Answers and questions are written as their enum values, the same way the expected list
        // builds them.
        events << QStringLiteral("line %1 sent %2 answer %3").arg(line).arg(sends).arg(int(answer));
    }
    void questionAnswered(LineQuestion question, int line, bool goOn) override
    {
        events << QStringLiteral("question %1 line %2 %3").arg(int(question)).arg(line).arg(goOn ? "yes" : "no");
    }
    void fileEnded(MemoryKind memory) override
    {
        events << QStringLiteral("end of %1").arg(memory == MemoryKind::Eeprom ? "EEPROM" : "flash");
    }
    void runEnded(DownloadOutcome outcome, const QString &message) override
    {
        events << QStringLiteral("ended %1: %2").arg(int(outcome)).arg(message);
    }
    void fileChoiceWanted() override { events << "choose a file"; }
};

} // namespace

// The slots are declared here and defined below; QTest runs them in this order, each _data slot
// giving the rows of the slot with the same name.
class TestDownloadRun : public QObject
{
    Q_OBJECT

private slots:
    void completeDownloads_data();
    void eventsInOrder();
    void oldBootloaderNeedsNoHostTimer();
    void completeDownloads();
    void jumpModeStatusesAndCounts();
    void waitModeDiscardsEarlierCharactersAndNeedsReset();
    void versionRules_data();
    void versionRules();
    void noBootloaderAnswer();
    void jumpModeKeepsAskingOnceTheApplicationAnswered();
    void neitherBoxTicked();
    void choiceCheck_data();
    void choiceCheck();
    void resendsAndQuestions_data();
    void resendsAndQuestions();
    void emptyLinesAndCounts_data();
    void emptyLinesAndCounts();
    void failures_data();
    void failures();
    void applicationFileMissingAfterEeprom();
    void portHeldByAnotherProgram();
    void deviceVanishesMidFile();
    void tooManyLines();
    void cancel_data();
    void cancel();
    void cancelDuringLastLineStillEndsTheFile();
    void answerTokensAreCopiedPerFile();
    void settingsOfThePortPersistAcrossRuns();
    void noAnswerAtTheEndOfTheFile();
    void realClock();
    void quickEnd();
};

// mode 0 is jump mode and any other value wait mode; announcement is what must stand directly
// before a record's colon in what the target received, empty where no EEPROM file is sent.
void TestDownloadRun::completeDownloads_data()
{
    QTest::addColumn<bool>("flash");
    QTest::addColumn<bool>("eeprom");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("lineEnding");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QByteArray>("announcement");

    // The line ending travels through the data row as an int and is turned back into the enum in
    // the test.
    const int crlf = int(HexFileBuilder::LineEnding::CrLf);
    const int lf = int(HexFileBuilder::LineEnding::Lf);
    QTest::newRow("flash, jump mode") << true << false << 0 << crlf << T::FlashSuccess << QByteArray();
    QTest::newRow("EEPROM, jump mode") << false << true << 0 << crlf << T::EepromSuccess << QByteArray("*");
    QTest::newRow("both, jump mode") << true << true << 0 << crlf << T::BothSuccess << QByteArray("*!");
    QTest::newRow("both, LF line ends") << true << true << 0 << lf << T::BothSuccess << QByteArray("*!");
    QTest::newRow("flash, wait mode") << true << false << 1 << crlf << T::FlashSuccess << QByteArray();
    QTest::newRow("both, mode 5 is wait mode") << true << true << 5 << crlf << T::BothSuccess << QByteArray("*!");
}

// A whole download: what the target stored equals the files' data, the
// final message names what was sent, and everything is released.
void TestDownloadRun::completeDownloads()
{
    QFETCH(bool, flash);
    QFETCH(bool, eeprom);
    QFETCH(int, mode);
    QFETCH(int, lineEnding);
    QFETCH(QString, message);
    QFETCH(QByteArray, announcement);

    DownloadRig rig;
    const auto ending = HexFileBuilder::LineEnding(lineEnding);
    // Cleared first so that only rows with flash tick it; chooseFlash ticks it again.
    rig.host.settings.flashCheck = 0;
    // 200 bytes make 13 data records, twelve of 16 bytes and one of 8, plus the end record.
    if (flash)
        rig.chooseFlash(sampleHex(200, 1).setLineEnding(ending).text());
    if (eeprom)
        rig.chooseEeprom(sampleHex(40, 2).setLineEnding(ending).text());
    if (mode != 0) {
        // The user resets the target once the program waits for it.
        rig.host.onEvents = [&rig] {
            // onEvents runs at every pass while the run waits; checking the reset count keeps it
            // to a single reset.
            if (rig.host.status == T::WaitingForActive && rig.sim.status().resets == 0)
                rig.sim.reset();
        };
    }

    QCOMPARE(rig.run(mode != 0 ? DownloadMode::Wait : DownloadMode::Jump), DownloadOutcome::Success);
    // A sound download ends with one box, the success message for what was sent.
    QCOMPARE(rig.prompt.texts(), QStringList{message});
    QCOMPARE(rig.prompt.boxes.first().title, QStringLiteral("Tarnwick - V 2.0"));
    QCOMPARE(rig.prompt.boxes.first().icon, Prompt::Icon::None);
    // A memory that got no file must stay empty in the simulator.
    QCOMPARE(rig.sim.flashImage(), flash ? sampleData(200, 1) : QByteArray());
    QCOMPARE(rig.sim.eepromImage(), eeprom ? sampleData(40, 2) : QByteArray());
    // The EEPROM file goes first, announced, and no line end ever reaches the
    // target.
    const QByteArray received = rig.sim.received();
    // Both the CR LF rows and the LF row must arrive without any line end.
    QVERIFY(!received.contains('\r') && !received.contains('\n'));
    if (!announcement.isEmpty()) {
        // Looking for the announcement followed by a colon requires it to be sent directly before
        // a record.
        const qsizetype at = received.indexOf(announcement + ":");
        QVERIFY2(at >= 0, received.left(80).constData());
    } else {
        // Without an EEPROM file no announcement character is sent at all.
        QVERIFY(!received.contains('*'));
    }
    // The label shows the simulator's default version.
    QCOMPARE(rig.host.versionText, QStringLiteral("BootLoader Version: 1.3"));
    QVERIFY(!rig.port.isOpen());
    QVERIFY(!rig.host.busy);
    // The last journal entry is the window set idle after the message.
    QCOMPARE(rig.host.journal.last(), QStringLiteral("idle"));
    // The message is shown while the port is still open; it closes after.
    QCOMPARE(rig.host.journal.at(rig.host.journal.size() - 2), QStringLiteral("inform: ") + message);
}

// What a host learns of a run comes from its events alone, in order: which
// file, its count, each line's answer and sends, the question and its answer,
// the end of each file and the outcome with its message.
void TestDownloadRun::eventsInOrder()
{
    SimOptions options;
    // Record 2 of the first file sent gets three checksum errors in a row, enough for a question,
    // which the expected events show answered yes.
    options.faults.checksumErrorRecord = 2;
    options.faults.checksumErrorTimes = 3;
    DownloadRig rig(options);
    // 32 bytes in each file make 3 lines: two data records and the end record.
    rig.chooseEeprom(sampleHex(32, 2).text());
    rig.chooseFlash(sampleHex(32, 3).text());
    RecordingObserver observer;
    // The observer receives the events while rig.host still serves as the host, giving the prompt
    // and the event passes.
    DownloadRun run(rig.host.runSettings, observer, rig.host, rig.line, rig.clock);
    QCOMPARE(run.run(DownloadMode::Jump), DownloadOutcome::Success);
    const auto answer = [](LineAnswer a) { return QString::number(int(a)); };
    const auto checksum = QString::number(int(LineQuestion::ChecksumError));
    QCOMPARE(observer.events,
             (QStringList{"started", "handshake", "version 1.3", "EEPROM data.eep: 3 lines, 3 to send",
                          "line 1 sent 1 answer " + answer(LineAnswer::LineComplete), "done 1",
                          "line 2 sent 3 answer " + answer(LineAnswer::ChecksumError),
                          "question " + checksum + " line 2 yes", "done 2",
                          "line 3 sent 1 answer " + answer(LineAnswer::FileCompleteErrors), "done 3",
                          "end of EEPROM", "flash app.hex: 3 lines, 3 to send",
                          "line 1 sent 1 answer " + answer(LineAnswer::LineComplete), "done 1",
                          "line 2 sent 1 answer " + answer(LineAnswer::LineComplete), "done 2",
                          "line 3 sent 1 answer " + answer(LineAnswer::FileCompleteOk), "done 3",
                          "end of flash",
                          QStringLiteral("ended %1: ").arg(int(DownloadOutcome::Success)) + T::BothSuccess}));
    // Statuses start at port initialisation and end on sending, with one file opening per file.
    QCOMPARE(observer.statuses.first(), StatusKind::InitializingPort);
    QCOMPARE(observer.statuses.last(), StatusKind::SendingFile);
    QCOMPARE(observer.statuses.count(StatusKind::OpeningFile), 2);
}

// Bootloaders older than 1.28 get a short wait per line on the run's own
// clock: a host with no timers, whose event runs return at once, still
// finishes the download, and its Cancel is seen.
void TestDownloadRun::oldBootloaderNeedsNoHostTimer()
{
    // A host whose event passes return at once without sleeping, so any pause between the run's
    // checks must come from the run's own clock.
    class TimerlessHost : public DownloadHost
    {
    public:
        explicit TimerlessHost(Prompt &prompt) : m_prompt(prompt) {}
        bool cancel = false;
        int calls = 0;
        std::function<void()> onCall;
        bool cancelRequested() override { return cancel; }
        // Counts the passes and runs the test's hook before returning false at once.
        bool letEventsRun(int) override
        {
            ++calls;
            if (onCall)
                onCall();
            return false;
        }
        QString caption() override { return QStringLiteral("Tarnwick"); }
        Prompt &prompt() override { return m_prompt; }

    private:
        Prompt &m_prompt;
    };

    SimOptions options;
    // A 1.2 bootloader gets the short wait per line, and record 2 gets no answer at all.
    options.version = "1.2";
    options.faults.silentRecord = 2; // the line's short wait runs to its end
    DownloadRig rig(options);
    const HexFileBuilder hex = sampleHex(48);
    rig.chooseFlash(hex.text());
    // This host gives the Cancel and the event passes, while rig.host still observes and the
    // scripted prompt answers.
    TimerlessHost host(rig.prompt);
    QElapsedTimer elapsed;
    elapsed.start();
    QCOMPARE(DownloadRun(rig.host.runSettings, rig.host, host, rig.line, rig.clock).run(DownloadMode::Jump),
             DownloadOutcome::Success);
    // The bound shows that the silent line's wait ended on the run's clock instead of hanging.
    QVERIFY2(elapsed.elapsed() < 10000, qPrintable(QString::number(elapsed.elapsed())));
    // The silent record was never stored.
    QCOMPARE(rig.sim.flashImage(), sampleData(48).left(16) + QByteArray(16, '\xff') + sampleData(48).mid(32));

    // The target and the boxes are reset for a second run with the same host.
    rig.sim.reset();
    rig.prompt.boxes.clear();
    // Cancel is raised while the target is at record 2.
    host.onCall = [&] {
        if (rig.sim.status().recordNumber == 2)
            host.cancel = true;
    };
    QCOMPARE(DownloadRun(rig.host.runSettings, rig.host, host, rig.line, rig.clock).run(DownloadMode::Jump),
             DownloadOutcome::Stopped);
    // A cancelled run shows no message box.
    QVERIFY(rig.prompt.boxes.isEmpty());
}

void TestDownloadRun::jumpModeStatusesAndCounts()
{
    DownloadRig rig;
    const HexFileBuilder hex = sampleHex(64); // four data records and the end record
    rig.chooseFlash(hex.text());
    QCOMPARE(rig.run(), DownloadOutcome::Success);
    // In order: two ack requests, each answered by the main code, then the file opening and the
    // sending.
    QCOMPARE(rig.host.statuses(),
             (QStringList{T::InitializingPort, T::RequestingAck + "1", T::MainCodeResponded, T::RequestingAck + "2",
                          // The active character is still in the reply.
                          T::MainCodeResponded, T::OpeningFile + rig.host.settings.applicationFile + ".",
                          T::SendingFlash}));
    // Five lines: the count shows one less, and the end shows 0.
    QVERIFY(rig.host.journal.contains(QStringLiteral("lines: 4")));
    QVERIFY(rig.host.journal.contains(QStringLiteral("linestext: 0")));
    // Five lines count down from 4, so the count is -1 after the last one.
    QCOMPARE(rig.host.variables().LinesTotal, qint16(4));
    QCOMPARE(rig.host.variables().LinesRemaining, qint16(-1));
    QCOMPARE(rig.host.variables().DownloadPlan, qint16(2));
    // One request per try, the jump command and the ready request in one piece.
    QVERIFY(rig.sim.received().startsWith("$@&$"));
    // Every record reaches the target exactly once: no line was sent again.
    for (const QByteArray &record : hex.records())
        QCOMPARE(rig.sends(record), 1);
}

void TestDownloadRun::waitModeDiscardsEarlierCharactersAndNeedsReset()
{
    DownloadRig rig;
    rig.chooseFlash(sampleHex(32).text());
    int passes = 0;
    // Counts the passes and resets the target on the 30th while the run waits for it to become
    // active.
    rig.host.onEvents = [&] {
        ++passes;
        if (rig.host.status == T::WaitingForActive && passes == 30)
            rig.sim.reset();
    };
    QCOMPARE(rig.run(DownloadMode::Wait), DownloadOutcome::Success);
    // Nothing is sent to the target until its bootloader has announced itself,
    // then only ready requests.
    QVERIFY(rig.sim.received().startsWith("@&$:"));
    const QStringList statuses = rig.host.statuses();
    // Wait mode has none of jump mode's ack requests: after initialising the port it waits for the
    // target, then asks whether it is ready.
    QCOMPARE(statuses.mid(0, 3), (QStringList{T::InitializingPort, T::WaitingForActive, T::RequestingReady + "1"}));
    // The run kept passing events until the reset came, at least 30 times.
    QVERIFY(passes >= 30);
}

// eepromCheck and flashCheck take the settings' values, where 2 is the grey state that counts as
// ticked; label is the expected version text.
void TestDownloadRun::versionRules_data()
{
    QTest::addColumn<QByteArray>("version");
    QTest::addColumn<bool>("hasVersion");
    QTest::addColumn<int>("eepromCheck");
    QTest::addColumn<int>("flashCheck");
    QTest::addColumn<DownloadOutcome>("outcome");
    QTest::addColumn<QString>("label");

    const QString label = T::VersionLabel;
    QTest::newRow("1.3 takes EEPROM") << QByteArray("1.3") << true << 1 << 0 << DownloadOutcome::Success << label + "1.3";
    // As numbers, 1.29 is below 1.3 although 29 exceeds 3, so it refuses EEPROM and its label
    // shows no number.
    QTest::newRow("1.29 refuses EEPROM") << QByteArray("1.29") << true << 1 << 1 << DownloadOutcome::EepromRefused << label;
    QTest::newRow("no version refuses EEPROM") << QByteArray() << false << 1 << 0 << DownloadOutcome::EepromRefused << label;
    // A grey EEPROM box with version 1.2 is refused like a ticked one, even though flash is ticked
    // as well.
    QTest::newRow("grey EEPROM box refused too") << QByteArray("1.2") << true << 2 << 1 << DownloadOutcome::EepromRefused << label;
    QTest::newRow("1.2 flash goes ahead by ticks") << QByteArray("1.2") << true << 0 << 1 << DownloadOutcome::Success << label;
    QTest::newRow("no version, flash goes ahead") << QByteArray() << false << 0 << 1 << DownloadOutcome::Success << label;
    QTest::newRow("version 2") << QByteArray("2") << true << 0 << 1 << DownloadOutcome::Success << label + "2";
    // Blanks inside the version are dropped before it is read.
    QTest::newRow("blanks inside") << QByteArray(" 1 .3") << true << 0 << 1 << DownloadOutcome::Success << label + "1.3";
    QTest::newRow("lower-case v is no marker") << QByteArray("v2") << true << 0 << 1 << DownloadOutcome::Success << label + "0";
}

void TestDownloadRun::versionRules()
{
    QFETCH(QByteArray, version);
    QFETCH(bool, hasVersion);
    QFETCH(int, eepromCheck);
    QFETCH(int, flashCheck);
    QFETCH(DownloadOutcome, outcome);
    QFETCH(QString, label);

    SimOptions options;
    options.version = version;
    options.hasVersion = hasVersion;
    DownloadRig rig(options);
    rig.chooseFlash(sampleHex(48, 3).text());
    rig.host.settings.flashCheck = flashCheck;
    rig.chooseEeprom(sampleHex(16, 4).text());
    rig.host.settings.eepromCheck = eepromCheck;
    if (version == "v2")
        label = T::VersionLabel; // read as no version at all: 0 is below 1.3 and not shown

    QCOMPARE(rig.run(), outcome);
    QCOMPARE(rig.host.versionText, label);
    // The label is visible in every row, with or without a number.
    QVERIFY(rig.host.versionVisible);
    QVERIFY(!rig.port.isOpen());
    QVERIFY(!rig.host.busy);
    if (outcome == DownloadOutcome::EepromRefused) {
        QCOMPARE(rig.prompt.texts(), QStringList{T::EepromNotSupported});
        // Refusal clears the EEPROM tick, withdraws it before telling the user, and sends no
        // record, not even from the flash file.
        QCOMPARE(rig.host.settings.eepromCheck, 0);
        QVERIFY(rig.host.journal.indexOf("withdraw") < rig.host.journal.indexOf("inform: " + T::EepromNotSupported));
        QCOMPARE(rig.sim.status().recordsReceived, 0);
    } else {
        // Otherwise each ticked memory holds its file's data and an unticked one stays empty.
        QCOMPARE(rig.sim.flashImage(), flashCheck ? sampleData(48, 3) : QByteArray());
        QCOMPARE(rig.sim.eepromImage(), eepromCheck ? sampleData(16, 4) : QByteArray());
    }
}

void TestDownloadRun::noBootloaderAnswer()
{
    SimOptions options;
    options.chars.jumpCommand = "J"; // the application never jumps
    DownloadRig rig(options);
    rig.chooseFlash(sampleHex(16).text());
    QElapsedTimer elapsed;
    elapsed.start();
    // After three unanswered tries the run gives up with its message.
    QCOMPARE(rig.run(), DownloadOutcome::NoBootloaderResponse);
    QCOMPARE(rig.prompt.texts(), QStringList{T::NoBootloaderResponse});
    QCOMPARE(rig.host.statuses().mid(1),
             (QStringList{T::RequestingAck + "1", T::RequestingAck + "2", T::RequestingAck + "3"}));
    // The target got the four-byte request three times, once per try, and nothing else.
    QCOMPARE(rig.sim.received(), QByteArray("$@&$$@&$$@&$"));
    // Three waits of 2 to 3 clock seconds each.
    QVERIFY(elapsed.elapsed() >= 600);
    QVERIFY(!rig.port.isOpen());
    QCOMPARE(rig.host.journal.last(), QStringLiteral("idle"));
}

// Once the application has answered, the requests go on until the bootloader
// is ready or the user cancels.
void TestDownloadRun::jumpModeKeepsAskingOnceTheApplicationAnswered()
{
    SimOptions options;
    options.chars.startSequence = "never"; // the bootloader never gets its request
    DownloadRig rig(options);
    rig.chooseFlash(sampleHex(16).text());
    // Cancel comes once the main code has answered five times.
    rig.host.onEvents = [&] {
        if (rig.host.journal.count("status: " + T::MainCodeResponded) >= 5)
            rig.host.variables().CancelRequested = -1;
    };
    QCOMPARE(rig.run(), DownloadOutcome::Stopped);
    QVERIFY(rig.prompt.boxes.isEmpty());
    // The try count stays at 2 while its status repeats, where an unanswered handshake would have
    // reached a third try.
    QVERIFY(!rig.host.journal.contains("status: " + T::RequestingAck + "3"));
    QVERIFY(rig.host.journal.count("status: " + T::RequestingAck + "2") >= 4);
    QVERIFY(!rig.port.isOpen());
}

void TestDownloadRun::neitherBoxTicked()
{
    DownloadRig rig;
    // With flash cleared and the rig's EEPROM box left clear, nothing is ticked.
    rig.host.settings.flashCheck = 0;
    QCOMPARE(rig.run(), DownloadOutcome::NoFileChosen);
    QCOMPARE(rig.prompt.texts(), QStringList{T::CheckBox});
    const QStringList &journal = rig.host.journal;
    // The window is idle and the port closed before the message shows.
    QVERIFY(journal.indexOf("idle") < journal.indexOf("inform: " + T::CheckBox));
    QCOMPARE(journal.last(), QStringLiteral("focus"));
    // The handshake ran before the check: the version was read and one ready answer was given.
    QCOMPARE(rig.host.versionText, QStringLiteral("BootLoader Version: 1.3"));
    QCOMPARE(rig.sim.status().readyAnswers, 1);
    QVERIFY(!rig.port.isOpen());
}

void TestDownloadRun::choiceCheck_data()
{
    QTest::addColumn<int>("flashCheck");
    QTest::addColumn<QString>("application");
    QTest::addColumn<int>("eepromCheck");
    QTest::addColumn<QString>("eeprom");
    QTest::addColumn<QString>("message");

    QTest::newRow("EEPROM without name") << 0 << "app.hex" << 1 << "" << T::SelectEepromFile;
    // A name of one character, as here and in the "e" row, counts as no name.
    QTest::newRow("application name of one character") << 1 << "a" << 0 << "" << T::SelectApplicationFile;
    // With both names missing, the application file is asked for first.
    QTest::newRow("both empty: application first") << 1 << "" << 1 << "" << T::SelectApplicationFile;
    QTest::newRow("both, EEPROM missing") << 1 << "app.hex" << 1 << "e" << T::SelectEepromFile;
    // The grey state 2 counts as ticked.
    QTest::newRow("grey box counts as ticked") << 2 << "" << 0 << "" << T::SelectApplicationFile;
}

// A missing name ends the run before anything is touched.
void TestDownloadRun::choiceCheck()
{
    QFETCH(int, flashCheck);
    QFETCH(QString, application);
    QFETCH(int, eepromCheck);
    QFETCH(QString, eeprom);
    QFETCH(QString, message);

    DownloadRig rig;
    rig.host.settings.flashCheck = flashCheck;
    rig.host.settings.applicationFile = application;
    rig.host.settings.eepromCheck = eepromCheck;
    rig.host.settings.eepromFile = eeprom;
    QCOMPARE(rig.run(), DownloadOutcome::ChoiceIncomplete);
    // Nothing else is journaled: no status, no busy and no idle entry.
    QCOMPARE(rig.host.journal, (QStringList{"inform: " + message, "focus"}));
    QVERIFY(!rig.sim.waitForHost(true, 100));
}

void TestDownloadRun::resendsAndQuestions_data()
{
    QTest::addColumn<QByteArray>("version");
    QTest::addColumn<FaultOptions>("faults");
    QTest::addColumn<QList<bool>>("answers");
    QTest::addColumn<int>("sendsOfRecord2");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<DownloadOutcome>("outcome");

    // Builds a FaultOptions by handing a default one to a setter lambda, so each row names only
    // the faults it sets.
    const auto faults = [](auto set) {
        FaultOptions f;
        set(f);
        return f;
    };
    // Question texts are built from the prefix, line number 2 and the continue question.
    const QString checksum = T::ChecksumErrorAt + "2" + T::ContinueQuestion;
    const QString page = T::PageErrorAt + "2" + T::ContinueQuestion;
    const QString silent = T::NoResponseAfter + "2" + T::ContinueQuestion;

    // The target still reports the error at the end of the file.
    QTest::newRow("one checksum error: resent, no question")
        << QByteArray("1.3") << faults([](FaultOptions &f) { f.checksumErrorRecord = 2; })
        << QList<bool>{} << 2 << QStringList{T::FileErrors} << DownloadOutcome::FileCompleteWithErrors;
    // Three checksum errors in a row bring the question; Yes goes on, and the end still reports
    // errors.
    QTest::newRow("three checksum errors, Yes")
        << QByteArray("1.3") << faults([](FaultOptions &f) { f.checksumErrorRecord = 2; f.checksumErrorTimes = 3; })
        << QList<bool>{true} << 3 << QStringList{checksum, T::FileErrors} << DownloadOutcome::FileCompleteWithErrors;
    // No ends the run, so the end message never shows.
    QTest::newRow("three checksum errors, No")
        << QByteArray("1.3") << faults([](FaultOptions &f) { f.checksumErrorRecord = 2; f.checksumErrorTimes = 3; })
        << QList<bool>{false} << 3 << QStringList{checksum} << DownloadOutcome::Stopped;
    // A page error is asked at once, without a resend.
    QTest::newRow("page error: not resent")
        << QByteArray("1.3") << faults([](FaultOptions &f) { f.pageErrorRecord = 2; })
        << QList<bool>{true} << 1 << QStringList{page, T::FileErrors} << DownloadOutcome::FileCompleteWithErrors;
    // After three silent sends the question comes, and after Yes the file still ends with the
    // success message.
    QTest::newRow("no answer three times")
        << QByteArray("1.3") << faults([](FaultOptions &f) { f.silentRecord = 2; f.silentTimes = 3; })
        << QList<bool>{true} << 3 << QStringList{silent, T::FlashSuccess} << DownloadOutcome::Success;
    // A single silent send is resent without a question.
    QTest::newRow("no answer once: resent")
        << QByteArray("1.3") << faults([](FaultOptions &f) { f.silentRecord = 2; })
        << QList<bool>{} << 2 << QStringList{T::FlashSuccess} << DownloadOutcome::Success;
    // With 1.2 a checksum error is asked at once after one send, and a missing answer is neither
    // asked nor resent.
    QTest::newRow("old bootloader: checksum error asked at once")
        << QByteArray("1.2") << faults([](FaultOptions &f) { f.checksumErrorRecord = 2; })
        << QList<bool>{true} << 1 << QStringList{checksum, T::FileErrors} << DownloadOutcome::FileCompleteWithErrors;
    QTest::newRow("old bootloader: no answer is never asked")
        << QByteArray("1.2") << faults([](FaultOptions &f) { f.silentRecord = 2; })
        << QList<bool>{} << 1 << QStringList{T::FlashSuccess} << DownloadOutcome::Success;
}

void TestDownloadRun::resendsAndQuestions()
{
    QFETCH(QByteArray, version);
    QFETCH(FaultOptions, faults);
    QFETCH(QList<bool>, answers);
    QFETCH(int, sendsOfRecord2);
    QFETCH(QStringList, messages);
    QFETCH(DownloadOutcome, outcome);

    SimOptions options;
    options.version = version;
    options.faults = faults;
    DownloadRig rig(options);
    const HexFileBuilder hex = sampleHex(64, 5);
    rig.chooseFlash(hex.text());
    // The scripted answers, in order, for the rows that ask.
    rig.prompt.answers = answers;

    QCOMPARE(rig.run(), outcome);
    QCOMPARE(rig.prompt.texts(), messages);
    // Counting waits until the simulator has read all the host wrote.
    QCOMPARE(rig.sends(hex.records().at(1)), sendsOfRecord2);
    for (const ScriptedPrompt::Box &box : rig.prompt.boxes) {
        // Questions are shown without an icon.
        if (box.buttons == Prompt::Buttons::YesNo)
            QCOMPARE(box.icon, Prompt::Icon::None);
    }
    // After No, nothing past record 2 is sent.
    if (outcome == DownloadOutcome::Stopped)
        QCOMPARE(rig.sends(hex.records().at(2)), 0);
    // Whichever way the file ended, the count's refresh is off at rest.
    QVERIFY(!rig.host.linesTimerEnabled);
    QVERIFY(!rig.port.isOpen());
    QVERIFY(!rig.host.busy);
}

void TestDownloadRun::emptyLinesAndCounts_data()
{
    QTest::addColumn<QByteArray>("layout"); // R: the next record, _: an empty line
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("remainingAtEnd");
    QTest::addColumn<int>("questionLine"); // the record with a checksum error, numbered among the records

    // Five records make 5 lines, counted from 4 to -1; with an empty line at the end the total is
    // 5 and the count stops at 0.
    QTest::newRow("no empty line") << QByteArray("RRRRR") << 4 << -1 << 3;
    QTest::newRow("empty last line") << QByteArray("RRRRR_") << 5 << 0 << 3;
    // 8 lines give a total of 7, and the 5 records count it down to 2; the three empty lines never
    // count.
    QTest::newRow("empty lines inside") << QByteArray("R_R__RRR") << 7 << 2 << 3;
}

// Empty lines are neither sent nor counted down; the questions number the
// lines among the non-empty ones.
void TestDownloadRun::emptyLinesAndCounts()
{
    QFETCH(QByteArray, layout);
    QFETCH(int, total);
    QFETCH(int, remainingAtEnd);
    QFETCH(int, questionLine);

    SimOptions options;
    options.faults.checksumErrorRecord = questionLine;
    options.faults.checksumErrorTimes = 3;
    DownloadRig rig(options);
    // 64 bytes make four data records and the end record, the five R of every layout.
    const QList<QByteArray> records = sampleHex(64, 6).records();
    QByteArray content;
    qsizetype next = 0;
    for (char c : layout)
        content += (c == 'R' ? records.at(next++) : QByteArray()) + "\r\n";
    rig.chooseFlash(content);

    QCOMPARE(rig.run(), DownloadOutcome::FileCompleteWithErrors);
    QCOMPARE(rig.host.variables().LinesTotal, qint16(total));
    QCOMPARE(rig.host.variables().LinesRemaining, qint16(remainingAtEnd));
    QVERIFY(rig.host.journal.contains(QStringLiteral("lines: %1").arg(total)));
    // The question numbers record 3 by its place among the records, whatever empty lines stand
    // before it.
    QCOMPARE(rig.prompt.texts().first(), T::ChecksumErrorAt + QString::number(questionLine) + T::ContinueQuestion);
    QVERIFY(!rig.sim.received().contains("::"));
}

void TestDownloadRun::failures_data()
{
    // kind selects the setting that failures() breaks.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message"); // %1: the file's name
    QTest::addColumn<DownloadOutcome>("outcome");
    QTest::addColumn<Failure::Cause>("cause");

    QTest::newRow("no port chosen") << "noport" << T::PortAccessError << DownloadOutcome::PortAccessFailed
                                    << Failure::Cause::Other;
    // The rig gives a device only to Com 1, so index 1 names a port without one.
    QTest::newRow("a port without a device") << "com2" << T::PortAccessError << DownloadOutcome::PortAccessFailed
                                             << Failure::Cause::Device;
    QTest::newRow("missing file") << "missing" << T::ErrorOpening + "%1." << DownloadOutcome::OpeningFailed
                                  << Failure::Cause::File;
    QTest::newRow("a folder as file") << "folder" << T::ErrorOpening + "%1." << DownloadOutcome::OpeningFailed
                                      << Failure::Cause::File;
    QTest::newRow("binary file without line ends") << "binary" << T::FirmwareFileError
                                                   << DownloadOutcome::FirmwareFileFailed << Failure::Cause::File;
}

void TestDownloadRun::failures()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    QFETCH(DownloadOutcome, outcome);
    QFETCH(Failure::Cause, cause);

    DownloadRig rig;
    rig.chooseFlash(sampleHex(32).text());
    // Index -1 chooses no port; index 1 picks a Com number with no device.
    if (kind == "noport")
        rig.host.settings.comPortIndex = -1;
    else if (kind == "com2")
        rig.host.settings.comPortIndex = 1;
    else if (kind == "missing")
        rig.host.settings.applicationFile = rig.dir.filePath("missing.hex");
    else if (kind == "folder")
        rig.host.settings.applicationFile = rig.dir.path();
    else if (kind == "binary")
        rig.chooseFlash(QByteArray(200 * 1024, '\0'), "image.bin");

    // The port is closed before an opening failure's message, after the
    // firmware-file failure's.
    bool portOpenDuringMessage = false;
    // Records whether the port was open while a box showed; a later box overwrites an earlier one.
    rig.prompt.whileShown = [&](const ScriptedPrompt::Box &) { portOpenDuringMessage = rig.port.isOpen(); };

    QCOMPARE(rig.run(), outcome);
    // Only the opening message carries a %1, filled with the file's path.
    if (message.contains(u'%'))
        message = message.arg(rig.host.settings.applicationFile);
    QCOMPARE(rig.prompt.texts(), QStringList{message});
    QCOMPARE(rig.prompt.boxes.first().icon, Prompt::Icon::Exclamation);
    QCOMPARE(rig.prompt.boxes.first().title, QStringLiteral("Tarnwick - V 2.0"));
    QCOMPARE(portOpenDuringMessage, outcome == DownloadOutcome::FirmwareFileFailed);
    // Every failure leaves a reason and a cause for the caller besides the box.
    QVERIFY(!rig.failureReason.isEmpty());
    QCOMPARE(rig.failureCause, cause);
    // The message stays the fixed one; the reason is behind it.
    QVERIFY2(rig.prompt.boxes.first().detail.startsWith(rig.failureReason), qPrintable(rig.prompt.boxes.first().detail));
    QVERIFY(!rig.port.isOpen());
    QVERIFY(!rig.host.busy);
    QCOMPARE(rig.host.journal.last(), QStringLiteral("idle"));
}

void TestDownloadRun::applicationFileMissingAfterEeprom()
{
    DownloadRig rig;
    rig.chooseEeprom(sampleHex(32, 7).text());
    rig.chooseFlash(sampleHex(32).text());
    // Removed after choosing, so the name passes the choice check and only the opening fails.
    QFile::remove(rig.host.settings.applicationFile);
    QCOMPARE(rig.run(), DownloadOutcome::OpeningFailed);
    // The EEPROM file's outcome is never reported.
    QCOMPARE(rig.prompt.texts(), QStringList{T::ErrorOpening + rig.host.settings.applicationFile + "."});
    // The EEPROM file was sent and stored before the application file was opened.
    QCOMPARE(rig.sim.eepromImage(), sampleData(32, 7));
    QVERIFY(!rig.port.isOpen());
}

void TestDownloadRun::portHeldByAnotherProgram()
{
    DownloadRig rig;
    rig.chooseFlash(sampleHex(32).text());
    // Another port object holds the simulated device open, so the run cannot open it.
    SerialPort other;
    other.setDevice({rig.sim.devicePath(), QStringLiteral("the other program's port")});
    other.open();
    QCOMPARE(rig.run(), DownloadOutcome::PortAccessFailed);
    QCOMPARE(rig.prompt.texts(), QStringList{T::PortAccessError});
    QVERIFY(!rig.host.busy);
    // Closing it frees the device, and the same rig is expected to succeed on the next run.
    other.close();
    // The program stays usable: the next run succeeds.
    rig.prompt.boxes.clear();
    QCOMPARE(rig.run(), DownloadOutcome::Success);
}

void TestDownloadRun::deviceVanishesMidFile()
{
    SimOptions options;
    // The device goes away at record 3 of ten, for 160 bytes make ten data records plus the end
    // record.
    options.faults.vanishRecord = 3;
    DownloadRig rig(options);
    rig.chooseFlash(sampleHex(160).text());
    QElapsedTimer elapsed;
    elapsed.start();
    QCOMPARE(rig.run(), DownloadOutcome::FirmwareFileFailed);
    QCOMPARE(rig.prompt.texts(), QStringList{T::FirmwareFileError});
    // The window keeps its message; the device is named as the cause.
    QCOMPARE(rig.failureCause, Failure::Cause::Device);
    // The detail names the device path and says it went away.
    QVERIFY2(rig.prompt.boxes.first().detail.contains(rig.sim.devicePath())
                 && rig.prompt.boxes.first().detail.contains(QStringLiteral("went away")),
             qPrintable(rig.prompt.boxes.first().detail));
    QVERIFY(!rig.port.isOpen());
    QVERIFY(!rig.host.busy);
    QVERIFY2(elapsed.elapsed() < 5000, "the run must not hang on a vanished device");
}

// More than 32,767 lines overflow the 16-bit line count.
void TestDownloadRun::tooManyLines()
{
    DownloadRig rig;
    QByteArray content;
    // A one-byte data record, repeated 32,768 times: one line more than a download can count.
    const QByteArray record = HexFileBuilder::record(0x00, 0, "\x01");
    // The reservation is only capacity; each line is shorter than 17 bytes.
    content.reserve(32768 * 17);
    for (int i = 0; i < 32768; ++i)
        content += record + "\n";
    rig.chooseFlash(content);
    QCOMPARE(rig.run(), DownloadOutcome::FirmwareFileFailed);
    QCOMPARE(rig.prompt.texts(), QStringList{T::FirmwareFileError});
    // The line count is checked before sending: the target received no record.
    QCOMPARE(rig.sim.status().recordsReceived, 0);
    // The file and the cause, not a bare number.
    QVERIFY2(rig.failureReason.startsWith(rig.host.settings.applicationFile + QStringLiteral(": more than 32767 lines")),
             qPrintable(rig.failureReason));
    QCOMPARE(rig.failureCause, Failure::Cause::File);
}

void TestDownloadRun::cancel_data()
{
    // where selects the Cancel point: waiting for the target in wait mode, or waiting for record
    // 2's answer.
    QTest::addColumn<QString>("where");
    QTest::addColumn<QByteArray>("version");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<int>("sendsOfRecord2");

    // In the clock wait the line is sent again until three sends are made,
    // each further wait ending at once; without an answer that asks.
    QTest::newRow("wait mode without a target") << "wait" << QByteArray("1.3") << QStringList{} << 0;
    // With 1.3 the silent record is sent three times and then asked about; Yes from defaultAnswer
    // leads on to the Cancel.
    QTest::newRow("answer wait by clock") << "line" << QByteArray("1.3")
                                          << QStringList{T::NoResponseAfter + "2" + T::ContinueQuestion} << 3;
    // With 1.2 the record is sent once and no question is asked.
    QTest::newRow("answer wait by ticks") << "line" << QByteArray("1.2") << QStringList{} << 1;
}

void TestDownloadRun::cancel()
{
    QFETCH(QString, where);
    QFETCH(QByteArray, version);
    QFETCH(QStringList, messages);
    QFETCH(int, sendsOfRecord2);

    SimOptions options;
    options.version = version;
    options.faults.silentRecord = 2;
    options.faults.silentTimes = 3;
    DownloadRig rig(options);
    const HexFileBuilder hex = sampleHex(64);
    rig.chooseFlash(hex.text());
    // Every question is answered Yes, so the run ends by Cancel, never by a No.
    rig.prompt.defaultAnswer = true;
    int passes = 0;
    rig.host.onEvents = [&] {
        // Counts the passes at the chosen wait point and sets Cancel on the third.
        const bool waiting = where == "wait" ? rig.host.status == T::WaitingForActive
                                             : rig.sim.status().recordNumber == 2;
        if (waiting && ++passes == 3)
            rig.host.variables().CancelRequested = -1;
    };
    QCOMPARE(rig.run(where == "wait" ? DownloadMode::Wait : DownloadMode::Jump), DownloadOutcome::Stopped);
    QCOMPARE(rig.prompt.texts(), messages);
    // In the clock row all three sends go out before Cancel ends the run.
    QCOMPARE(rig.sends(hex.records().at(1)), sendsOfRecord2);
    QCOMPARE(rig.sends(hex.records().at(2)), 0);
    QVERIFY(!rig.port.isOpen());
    QVERIFY(!rig.host.linesTimerEnabled);
    QCOMPARE(rig.host.journal.last(), QStringLiteral("idle"));

    // A request left over from this run does not stop the next one.
    QVERIFY(rig.host.variables().CancelRequested != 0);
    // Hook, boxes and faults are cleared and the target reset, while the cancel request itself is
    // left in place.
    rig.host.onEvents = {};
    rig.prompt.boxes.clear();
    rig.sim.setFaults(FaultOptions());
    rig.sim.reset();
    // Wait mode needs the user's reset again; the bound on the reset count keeps it from repeating
    // on every pass.
    if (where == "wait")
        rig.host.onEvents = [&] {
            if (rig.host.status == T::WaitingForActive && rig.sim.status().resets < 2)
                rig.sim.reset();
        };
    QCOMPARE(rig.run(where == "wait" ? DownloadMode::Wait : DownloadMode::Jump), DownloadOutcome::Success);
}

// The end of the file is tested before Cancel: Cancel during the last line's
// answer still leads to the end-of-file exchange and its message.
void TestDownloadRun::cancelDuringLastLineStillEndsTheFile()
{
    DownloadRig rig;
    const HexFileBuilder hex = sampleHex(48);
    rig.chooseFlash(hex.text());
    rig.host.onEvents = [&] {
        // records() includes the end record, so Cancel comes once the last line has reached the
        // target.
        if (rig.sim.status().recordsReceived == hex.records().size())
            rig.host.variables().CancelRequested = -1;
    };
    QCOMPARE(rig.run(), DownloadOutcome::Success);
    // The success box still shows: the end-of-file exchange was not cut short.
    QCOMPARE(rig.prompt.texts(), QStringList{T::FlashSuccess});
}

// Changing the answer characters while a file is sent does not affect it.
void TestDownloadRun::answerTokensAreCopiedPerFile()
{
    DownloadRig rig;
    rig.chooseFlash(sampleHex(96).text());
    rig.host.onEvents = [&] {
        // The characters change at every pass while the flash file is sent, yet the run still
        // recognises the answers it started with.
        if (rig.host.status == T::SendingFlash) {
            rig.host.settings.lineCompleteChar = QStringLiteral("X");
            rig.host.settings.fileCompleteOkChar = QStringLiteral("Y");
        }
    };
    QCOMPARE(rig.run(), DownloadOutcome::Success);
    QCOMPARE(rig.prompt.texts(), QStringList{T::FlashSuccess});
}

// A baud rate outside the list writes nothing: the port keeps its settings.
void TestDownloadRun::settingsOfThePortPersistAcrossRuns()
{
    DownloadRig rig;
    rig.host.settings.flashCheck = 0;
    // -1 is outside the list, so the port keeps 57600.
    rig.host.settings.baudRateIndex = -1;
    QCOMPARE(rig.run(), DownloadOutcome::NoFileChosen);
    QCOMPARE(lineSettingsText(rig.port.settings()), QStringLiteral("57600,n,8,1"));
    // Index 9 selects 115200; index 10 below is outside the list again, so 115200 stays.
    rig.host.settings.baudRateIndex = 9;
    // The target is reset between runs so that the next handshake is answered.
    rig.sim.reset();
    QCOMPARE(rig.run(), DownloadOutcome::NoFileChosen);
    QCOMPARE(lineSettingsText(rig.port.settings()), QStringLiteral("115200,n,8,1"));
    rig.host.settings.baudRateIndex = 10;
    rig.sim.reset();
    QCOMPARE(rig.run(), DownloadOutcome::NoFileChosen);
    QCOMPARE(lineSettingsText(rig.port.settings()), QStringLiteral("115200,n,8,1"));
}

// A file without an end-of-file record: every line is answered, the end
// never is.
void TestDownloadRun::noAnswerAtTheEndOfTheFile()
{
    DownloadRig rig;
    // Every record of the sample except the end record.
    rig.chooseFlash(sampleHex(64).setEndOfFile(false).text());
    QCOMPARE(rig.run(), DownloadOutcome::NoAnswerAtEnd);
    QCOMPARE(rig.prompt.texts(), QStringList{T::NoAnswerAtEnd});
    // This outcome's box has no icon.
    QCOMPARE(rig.prompt.boxes.first().icon, Prompt::Icon::None);
    QVERIFY(!rig.port.isOpen());
}

// On the real clock the end-of-file wait lasts 2 to 3 s when the end answer
// is the OK character, and ends at once on the errors character.
void TestDownloadRun::realClock()
{
    SimOptions options;
    DownloadRig rig(options);
    // The system clock replaces the rig's fast clock for both runs.
    SystemClock clock;
    rig.chooseFlash(sampleHex(64).text());
    QElapsedTimer elapsed;
    elapsed.start();
    QCOMPARE(DownloadRun(rig.host.runSettings, rig.host, rig.host, rig.line, clock).run(DownloadMode::Jump), DownloadOutcome::Success);
    // The 2 to 3 s wait after the OK end answer takes most of the run.
    QVERIFY2(elapsed.elapsed() >= 2000 && elapsed.elapsed() < 4500, qPrintable(QString::number(elapsed.elapsed())));
    QCOMPARE(rig.sim.flashImage(), sampleData(64));

    FaultOptions faults;
    // A page error on record 1 makes the end answer the errors character.
    faults.pageErrorRecord = 1;
    rig.sim.setFaults(faults);
    rig.sim.reset();
    elapsed.restart();
    QCOMPARE(DownloadRun(rig.host.runSettings, rig.host, rig.host, rig.line, clock).run(DownloadMode::Jump),
             DownloadOutcome::FileCompleteWithErrors);
    // That answer ends the wait at once, well under 1.5 s.
    QVERIFY2(elapsed.elapsed() < 1500, qPrintable(QString::number(elapsed.elapsed())));
}

// Asked for, the end-of-file wait ends at the OK answer too, on the real
// clock well before its 2 to 3 s; without an end answer it still lasts them.
void TestDownloadRun::quickEnd()
{
    DownloadRig rig;
    SystemClock clock;
    rig.chooseFlash(sampleHex(64).text());
    DownloadRun quick(rig.host.runSettings, rig.host, rig.host, rig.line, clock);
    // Quick end lets the end-of-file wait stop at the OK answer.
    quick.setQuickEnd(true);
    QElapsedTimer elapsed;
    elapsed.start();
    QCOMPARE(quick.run(DownloadMode::Jump), DownloadOutcome::Success);
    QVERIFY2(elapsed.elapsed() < 1000, qPrintable(QString::number(elapsed.elapsed())));
    QCOMPARE(rig.prompt.texts(), QStringList{T::FlashSuccess});

    // The same run object takes up the newly chosen file, one without an end record.
    rig.chooseFlash(sampleHex(64).setEndOfFile(false).text());
    rig.sim.reset();
    elapsed.restart();
    QCOMPARE(quick.run(DownloadMode::Jump), DownloadOutcome::NoAnswerAtEnd);
    // With no end answer, the quick setting cannot shorten the wait.
    QVERIFY2(elapsed.elapsed() >= 2000, qPrintable(QString::number(elapsed.elapsed())));
}

// Runs the tests under a core application, without windows.
QTEST_GUILESS_MAIN(TestDownloadRun)
#include "test_download_run.moc"
