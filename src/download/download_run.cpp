#include "download/download_run.h"

#include "download/download_host.h"
#include "download/download_texts.h"
#include "download/target_line.h"
#include "download/tokens.h"
#include "platform/clock.h"
#include "platform/failure.h"
#include "platform/prompt.h"

#include <algorithm>
#include <array>
#include <utility>

namespace T = DownloadTexts;

namespace {

// Clock waits go on while fewer than this many whole seconds separate their
// start from the current reading (2 to 3 s of real time).
constexpr int ClockWaitSeconds = 3;
// The short answer wait of bootloaders that do not answer every line.
constexpr int LineTicks = 5;
constexpr int HandshakeTries = 3;
// The version text after a ready answer is complete when the line has been
// quiet this long (or three character times, if longer): well above the
// 16 ms for which a common USB adapter holds received bytes by default.
constexpr qint64 ReadyAnswerQuietMs = 50;
constexpr int LineSends = 3;

// How long bytes written now take to leave the port, at the longest frame a
// character can have (start bit, eight data bits, parity, two stop bits).
qint64 wireMilliseconds(qsizetype bytes, int baudRate)
{
    const qint64 rate = std::max(baudRate, 1);
    return (qint64(bytes) * 12 * 1000 + rate - 1) / rate;
}

} // namespace

DownloadRun::DownloadRun(RunSettings &settings, DownloadObserver &observer, DownloadHost &host, TargetLine &line,
                         Clock &clock)
    : m_settings(settings)
    , m_observer(observer)
    , m_host(host)
    , m_line(line)
    , m_clock(clock)
    , m_wait(host, line, clock)
{
}

DownloadOutcome DownloadRun::run(DownloadMode mode)
{
    m_mode = mode;
    m_phase = Phase::PortAccess;
    m_failure.reset();
    return finish(attempt());
}

// Everything up to the end of the run; how it ended is handed to finish().
DownloadRun::Ending DownloadRun::attempt()
{
    try {
        if (const std::optional<QString> missing = missingChoice())
            return {DownloadOutcome::ChoiceIncomplete, *missing};
        m_observer.runStarted();
        if (!setUpPort())
            return {DownloadOutcome::Stopped};
        const Next next = handshake();
        if (next == Next::NoFile)
            return {DownloadOutcome::NoFileChosen, T::CheckBox, false, MessageAt::AfterIdle};
        return sendFiles(next);
    } catch (const Stop &stop) {
        return stop.ending;
    } catch (const Failure &failure) {
        return endingForFailure(failure);
    }
}

DownloadRun::Ending DownloadRun::endingForFailure(const Failure &failure)
{
    // The failure handlers, by the phase that arms them. Each shows its
    // warning at its own point among the release steps; the opening failure
    // adds the file's name to its message.
    struct Handler
    {
        Phase phase;
        DownloadOutcome outcome;
        const QString &message;
        MessageAt messageAt;
    };
    static const std::array<Handler, 4> handlers{{
        {Phase::PortAccess, DownloadOutcome::PortAccessFailed, T::PortAccessError, MessageAt::BeforeRelease},
        {Phase::FirmwareFile, DownloadOutcome::FirmwareFileFailed, T::FirmwareFileError, MessageAt::BeforeRelease},
        {Phase::Opening, DownloadOutcome::OpeningFailed, T::ErrorOpening, MessageAt::AfterPortClosed},
        {Phase::Closing, DownloadOutcome::ClosingFailed, T::ClosingError, MessageAt::BeforeRelease},
    }};
    m_failure = failure;
    const Handler &handler = handlers[std::size_t(m_phase)];
    Q_ASSERT(handler.phase == m_phase);
    Ending ending{handler.outcome, handler.message, true, handler.messageAt, true};
    if (m_phase == Phase::Opening) {
        // The name as the field holds it when the message is built.
        ending.message += m_settings.filePath(currentMemory()) + u'.';
    }
    return ending;
}

void DownloadRun::showMessage(const Ending &ending)
{
    if (ending.message.isEmpty())
        return;
    if (ending.warning)
        m_host.prompt().warn(m_host.caption(), ending.message, ending.afterFailure && m_failure ? m_failure->detail() : QString());
    else
        m_host.prompt().inform(m_host.caption(), ending.message);
}

// The one way out of a run: the final message at its place, then the file,
// the port and the host's busy state released in this order, whatever ended
// the run. Returns the outcome, which a failure while releasing can change.
DownloadOutcome DownloadRun::finish(Ending ending)
{
    const auto ignoringFailures = [](const auto &step) {
        try {
            step();
        } catch (const Failure &) {
        }
    };

    if (ending.outcome == DownloadOutcome::ChoiceIncomplete) {
        // Nothing was taken: no port, no busy state.
        showMessage(ending);
        m_observer.fileChoiceWanted();
        return ending.outcome;
    }
    if (ending.messageAt == MessageAt::AfterIdle) {
        // Neither box ticked: the handshake has shown the user that the
        // target answers; now say what is missing. Nothing from here on fails
        // the run.
        m_line.close();
        ignoringFailures([&] { m_observer.runEnded(ending.outcome, ending.message); });
        ignoringFailures([&] { showMessage(ending); });
        ignoringFailures([&] { m_observer.fileChoiceWanted(); });
        return ending.outcome;
    }

    if (ending.messageAt == MessageAt::BeforeRelease)
        showMessage(ending);
    m_file.close();
    if (ending.afterFailure) {
        // A failure while a failure is being handled is not reported again;
        // the host still ends at rest.
        m_line.close();
        if (ending.messageAt == MessageAt::AfterPortClosed)
            showMessage(ending);
        ignoringFailures([&] { m_observer.runEnded(ending.outcome, ending.message); });
        return ending.outcome;
    }
    try {
        m_phase = Phase::Closing;
        // Closing a closed port does nothing, and closing never fails.
        if (!(m_portKeptOnSuccess && ending.outcome == DownloadOutcome::Success))
            m_line.close();
        m_observer.runEnded(ending.outcome, ending.message);
    } catch (const Failure &failure) {
        ending = endingForFailure(failure);
        showMessage(ending);
        ignoringFailures([&] { m_observer.runEnded(ending.outcome, ending.message); });
    }
    return ending.outcome;
}

void DownloadRun::status(StatusKind kind, const QString &text)
{
    m_observer.statusChanged(kind, text);
}

QByteArray DownloadRun::field(ProtocolField name)
{
    return tokenBytes(m_settings.protocolField(name));
}

MemoryKind DownloadRun::currentMemory() const
{
    return m_plan.value_or(MemoryKind::Flash);
}

void DownloadRun::stopIfCancelled()
{
    if (m_host.cancelRequested())
        throw Stop{};
}

// Which files are sent, in which order; a ticked file needs a name of at least
// two characters. The names are only measured here: a missing file is found
// when it is opened. Returns the message for a missing name.
std::optional<QString> DownloadRun::missingChoice()
{
    const bool flash = m_settings.fileWanted(MemoryKind::Flash);
    const bool eeprom = m_settings.fileWanted(MemoryKind::Eeprom);
    const auto named = [this](MemoryKind memory) { return namesAFile(m_settings.filePath(memory)); };

    m_flashFollows = flash;
    if (!flash && !eeprom) {
        m_plan.reset();
        m_fileChoice = FileChoice::None;
        return std::nullopt;
    }
    if (!flash) {
        m_plan = MemoryKind::Eeprom;
        m_fileChoice = FileChoice::EepromOnly;
        if (!named(MemoryKind::Eeprom))
            return T::SelectEepromFile;
        return std::nullopt;
    }
    if (!eeprom) {
        m_plan = MemoryKind::Flash;
        m_fileChoice = FileChoice::ApplicationOnly;
        if (!named(MemoryKind::Flash))
            return T::SelectApplicationFile;
        return std::nullopt;
    }
    m_plan = MemoryKind::Eeprom;
    m_fileChoice = FileChoice::Both;
    if (!named(MemoryKind::Flash))
        return T::SelectApplicationFile;
    if (!named(MemoryKind::Eeprom))
        return T::SelectEepromFile;
    return std::nullopt;
}

// False when Cancel was found before the port was ready.
bool DownloadRun::setUpPort()
{
    status(StatusKind::InitializingPort, T::InitializingPort);
    // XON/XOFF both ways; a rate the settings name comes with no parity, 8
    // data bits and 1 stop bit, and without one the port keeps what it has.
    constexpr LineSettings::Handshaking Handshaking = LineSettings::Handshaking::XonXoff;
    LineSettings line = m_line.settings();
    line.handshaking = Handshaking;
    if (const std::optional<int> rate = m_settings.baudRate())
        line = LineSettings{.baudRate = *rate, .handshaking = Handshaking};
    if (m_host.cancelRequested())
        return false;
    m_line.open(m_settings.device(), line);
    if (m_host.cancelRequested())
        return false;
    m_phase = Phase::FirmwareFile;
    return true;
}

DownloadRun::Next DownloadRun::handshake()
{
    m_observer.handshakeStarted();
    m_handshakeTry = 0;
    m_reply.clear();
    if (m_mode == DownloadMode::Jump)
        requestInJumpMode();
    else
        requestInWaitMode();
    return checkReply();
}

// The application is told to jump into its bootloader and the bootloader is
// asked whether it is ready, in one string. Once the application has answered
// that its bootloader is active, the requests go on until the bootloader is
// ready or the user cancels.
void DownloadRun::requestInJumpMode()
{
    while (!containsToken(m_reply, field(ProtocolField::BootloaderReady)) && m_handshakeTry < HandshakeTries) {
        stopIfCancelled();
        status(StatusKind::RequestingAck, T::RequestingAck + QString::number(m_handshakeTry + 1));
        m_reply += m_line.read();
        m_line.write(field(ProtocolField::JumpToBootloader) + field(ProtocolField::StartDownloadSequence));
        awaitHandshakeAnswer();
        if (containsToken(m_reply, field(ProtocolField::BootloaderActive))) {
            m_handshakeTry = 0;
            status(StatusKind::MainCodeResponded, T::MainCodeResponded);
        }
        ++m_handshakeTry;
        m_wait.letEventsRun();
    }
}

// The user resets the target; its bootloader announces itself, then it is
// asked up to three times whether it is ready.
void DownloadRun::requestInWaitMode()
{
    // Whatever arrived before this moment is not an answer.
    m_reply = m_line.read();
    m_reply.clear();
    status(StatusKind::WaitingForActive, T::WaitingForActive);
    while (!containsToken(m_reply, field(ProtocolField::BootloaderActive))) {
        const auto waiting = [this] { return m_line.bytesWaiting() > 0; };
        if (m_wait.until(waiting, Deadline::never(), WhileWaiting::RunEvents, OnCancel::EndWait)
            == WaitEnd::Cancelled)
            throw Stop{};
        m_reply += m_line.read();
    }
    m_handshakeTry = 0;
    m_reply.clear();
    while (!containsToken(m_reply, field(ProtocolField::BootloaderReady)) && m_handshakeTry < HandshakeTries) {
        stopIfCancelled();
        status(StatusKind::RequestingReady, T::RequestingReady + QString::number(m_handshakeTry + 1));
        m_reply += m_line.read();
        m_line.write(field(ProtocolField::StartDownloadSequence));
        awaitHandshakeAnswer();
        ++m_handshakeTry;
        m_wait.letEventsRun();
    }
}

// Ends as soon as any character has arrived, or after 2 to 3 s without one.
// Once the reply holds the ready answer, the version text that follows it may
// still be on its way: a USB device, an adapter that passes bytes on at once
// or a slow rate delivers "?V1.3" a piece at a time. Reading goes on, within
// the same wait, until a line end or until the line has been quiet for a few
// character times.
void DownloadRun::awaitHandshakeAnswer()
{
    const QByteArray ready = field(ProtocolField::BootloaderReady);
    const qint64 characterUs = 10'000'000 / std::max(m_line.settings().baudRate, 1);
    const qint64 quietMs = std::max<qint64>(ReadyAnswerQuietMs, 3 * characterUs / 1000);
    bool readyHeard = false;
    qint64 lastArrivalMs = 0;
    const auto answered = [&] {
        if (!readyHeard) {
            if (m_line.bytesWaiting() <= 0)
                return false;
            m_reply += m_line.read();
            if (!containsToken(m_reply, ready))
                return true;
            readyHeard = true;
            lastArrivalMs = m_clock.steadyMilliseconds();
        }
        const QByteArray more = m_line.read();
        if (!more.isEmpty()) {
            m_reply += more;
            lastArrivalMs = m_clock.steadyMilliseconds();
        }
        const qsizetype afterReady = m_reply.indexOf(ready) + ready.size();
        const bool lineEnded = m_reply.indexOf('\r', afterReady) >= 0 || m_reply.indexOf('\n', afterReady) >= 0;
        return lineEnded || m_clock.steadyMilliseconds() - lastArrivalMs >= quietMs;
    };
    if (m_wait.until(answered, Deadline::clockSeconds(ClockWaitSeconds), WhileWaiting::RunEvents, OnCancel::EndWait)
        == WaitEnd::Cancelled)
        throw Stop{};
    if (m_line.bytesWaiting() > 0)
        m_reply += m_line.read();
}

DownloadRun::Next DownloadRun::checkReply()
{
    if (!containsToken(m_reply, field(ProtocolField::BootloaderReady)))
        throw Stop{{DownloadOutcome::NoBootloaderResponse, T::NoBootloaderResponse}};
    const qsizetype marker = m_reply.indexOf('V');
    m_version = BootloaderVersion();
    if (marker >= 0) {
        m_reply = m_reply.mid(marker + 1);
        m_version.reported = true;
        m_version.number = readVersionNumber(m_reply);
        qsizetype lineEnd = m_reply.size();
        for (const char end : {'\r', '\n'}) {
            if (const qsizetype at = m_reply.indexOf(end); at >= 0)
                lineEnd = std::min(lineEnd, at);
        }
        m_version.text = QString::fromLatin1(m_reply.left(lineEnd).trimmed());
    }
    m_observer.versionKnown(m_version);

    if (!m_version.takesEeprom()) {
        // The user asked for an EEPROM download: sending the application file
        // alone instead would not be what was asked.
        if (m_settings.fileWanted(MemoryKind::Eeprom)) {
            m_observer.eepromRefused(m_version);
            throw Stop{{DownloadOutcome::EepromRefused, T::EepromNotSupported}};
        }
        return m_plan ? Next::ApplicationFile : Next::NoFile;
    }
    if (!m_plan)
        return Next::NoFile;
    return *m_plan == MemoryKind::Flash ? Next::ApplicationFile : Next::EepromFile;
}

DownloadRun::Ending DownloadRun::sendFiles(Next first)
{
    if (first == Next::EepromFile)
        startEepromFile();
    else
        startApplicationFile();
    for (;;) {
        countLines();
        sendLines();
        if (std::optional<Ending> ending = endOfFile())
            return *ending;
        // The EEPROM file has ended and the application file follows on the
        // same port, without a second handshake.
        m_file.close();
        startApplicationFile();
    }
}

void DownloadRun::openFile(MemoryKind memory)
{
    inPhase(Phase::Opening, [&] {
        const QString path = m_settings.filePath(memory);
        status(StatusKind::OpeningFile, T::OpeningFile + path + u'.');
        if (const std::optional<QByteArray> copy = m_settings.fileRead(memory, path))
            m_file.openCopy(path, *copy);
        else
            m_file.open(path);
    });
}

void DownloadRun::startEepromFile()
{
    openFile(MemoryKind::Eeprom);
    // "!" tells the bootloader that the application file follows the EEPROM
    // file. Its answer, if any, is taken with the first line's.
    m_line.write(field(ProtocolField::EepromWrite) + (m_flashFollows ? QByteArray("!") : QByteArray()));
}

void DownloadRun::startApplicationFile()
{
    m_flashFollows = false;
    m_plan = MemoryKind::Flash;
    openFile(MemoryKind::Flash);
}

void DownloadRun::countLines()
{
    FileStart file{currentMemory(), m_file.path(), 0, 0};
    while (!m_file.atEnd()) {
        if (!m_file.readLine().isEmpty())
            ++file.linesToSend;
        ++file.lines;
    }
    m_linesDone = 0;
    m_file.rewind();
    m_observer.fileCounted(file);

    status(StatusKind::SendingFile, file.memory == MemoryKind::Eeprom ? T::SendingEeprom : T::SendingFlash);
    m_observer.fileStarted(file);

    // Changes to the fields while this file is sent do not affect it.
    m_tokens.checksumError = field(ProtocolField::ChecksumError);
    m_tokens.fileCompleteOk = field(ProtocolField::FileCompleteOk);
    m_tokens.fileCompleteErrors = field(ProtocolField::FileCompleteErrors);
    m_tokens.pageError = field(ProtocolField::PageError);
    m_tokens.lineComplete = field(ProtocolField::LineComplete);
}

void DownloadRun::sendLines()
{
    for (;;) {
        // The end of the file comes before Cancel: a Cancel pressed during the
        // last line's answer still leads to the end-of-file exchange.
        if (m_file.atEnd())
            return;
        stopIfCancelled();
        const QByteArray line = m_file.readLine();
        if (line.isEmpty()) {
            m_wait.letEventsRun();
            continue;
        }
        int sends = 0;
        const LineReply reply = sendLine(line, sends);
        judgeLine(reply, sends);
        ++m_linesDone;
        m_observer.linesDone(m_linesDone);
        m_wait.letEventsRun();
    }
}

// True once the reply holds an answer to the line; takes what has come.
bool DownloadRun::replyHeard()
{
    if (LineReply::judge(m_reply, m_tokens).heard())
        return true;
    m_reply += m_line.read();
    return LineReply::judge(m_reply, m_tokens).heard();
}

// Sends a line up to three times: again after a checksum error or no answer,
// when the bootloader is new enough to answer every line; an older one gets a
// short fixed wait instead.
LineReply DownloadRun::sendLine(const QByteArray &line, int &sends)
{
    LineReply reply;
    int tries = 0;
    while (tries < LineSends) {
        m_line.write(line);
        ++sends;
        // The reply starts afresh with each send. Its answer cannot be there
        // a moment after the line left: the wait's first test looks at the
        // empty reply only, and the first sleep wakes when the answer comes.
        m_reply.clear();
        const bool everyLine = m_version.answersEveryLine();
        // The target's time to answer starts when the line has reached it:
        // at 1200 baud a long record is on the wire longer than the whole
        // wait.
        const Deadline deadline = (everyLine ? Deadline::clockSeconds(ClockWaitSeconds) : Deadline::ticks(LineTicks))
                                      .startingAfter(wireMilliseconds(line.size(), m_line.settings().baudRate));
        bool firstTest = true;
        const auto heard = [&] { return !std::exchange(firstTest, false) && replyHeard(); };
        m_wait.until(heard, deadline, WhileWaiting::RunEvents, OnCancel::EndWait);
        reply = LineReply::judge(m_reply, m_tokens);
        if (reply.accepted() || !everyLine)
            tries = LineSends;
        else
            ++tries;
    }
    return reply;
}

// Asks the user about an error or a missing answer; a No stops the run.
void DownloadRun::judgeLine(const LineReply &reply, int sends)
{
    const int lineNumber = m_linesDone + 1;
    m_observer.lineAnswered(lineNumber, sends, reply.answer());
    const std::optional<LineQuestion> question = reply.question(m_version.answersEveryLine());
    if (!question)
        return;
    const QString &start = *question == LineQuestion::ChecksumError ? T::ChecksumErrorAt
                         : *question == LineQuestion::PageError     ? T::PageErrorAt
                                                                    : T::NoResponseAfter;
    const bool goOn =
        m_host.prompt().ask(m_host.caption(), start + QString::number(lineNumber) + T::ContinueQuestion);
    m_observer.questionAnswered(*question, lineNumber, goOn);
    if (!goOn)
        throw Stop{};
    m_reply.clear();
}

// The end answer of a file. Nothing when the application file follows; the
// run's ending otherwise.
std::optional<DownloadRun::Ending> DownloadRun::endOfFile()
{
    m_observer.fileEnded(currentMemory());

    // No host events run here: the user's Cancel waits until it is over.
    // Only an answer with errors ends it early, or either end answer when a
    // quick end was asked for.
    const auto endHeard = [this] {
        return containsToken(m_reply, m_tokens.fileCompleteErrors)
            || (m_quickEnd && containsToken(m_reply, m_tokens.fileCompleteOk));
    };
    const auto ended = [&] {
        if (endHeard())
            return true;
        m_reply += m_line.read();
        return endHeard();
    };
    m_wait.until(ended, Deadline::clockSeconds(ClockWaitSeconds), WhileWaiting::HoldEvents, OnCancel::Ignore);

    if (m_flashFollows)
        return std::nullopt;

    // Shown while the file and port are still open; they close once the user
    // has read it.
    switch (judgeEndAnswer(m_reply, m_tokens)) {
    case EndAnswer::Ok: {
        const QString &message = m_fileChoice == FileChoice::ApplicationOnly ? T::FlashSuccess
                               : m_fileChoice == FileChoice::EepromOnly      ? T::EepromSuccess
                                                                             : T::BothSuccess;
        return Ending{DownloadOutcome::Success, message};
    }
    case EndAnswer::Errors:
        return Ending{DownloadOutcome::FileCompleteWithErrors, T::FileErrors};
    case EndAnswer::None:
        break;
    }
    return Ending{DownloadOutcome::NoAnswerAtEnd, T::NoAnswerAtEnd};
}
