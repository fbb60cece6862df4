#pragma once

#include "download/download_observer.h"
#include "download/line_reply.h"
#include "download/run_settings.h"
#include "download/run_wait.h"
#include "platform/failure.h"
#include "platform/line_file.h"

#include <QByteArray>
#include <QString>
#include <optional>

class Clock;
class DownloadHost;
class TargetLine;

// How the handshake begins: the running application is told to jump into its
// bootloader, or the user resets the target and its bootloader announces
// itself.
enum class DownloadMode { Jump, Wait };

// One download from the user's command to its end: the choice check, the port
// set-up, the bootloader handshake, the files line by line, the end of each
// file, and every way out with the file and port closed and the host at rest.
//
// The run reads its settings from RunSettings at the moment it needs each, reports what happens to a DownloadObserver, and asks its DownloadHost
// for Cancel, for time for the host's events and for the message boxes.
class DownloadRun
{
public:
    DownloadRun(RunSettings &settings, DownloadObserver &observer, DownloadHost &host, TargetLine &line,
                Clock &clock);

    DownloadOutcome run(DownloadMode mode);

    // The end-of-file wait ends as soon as either end answer is in, instead
    // of lasting its full 2 to 3 s when the answer is the OK character. The
    // window keeps the full wait; scripts may ask for this.
    void setQuickEnd(bool quickEnd) { m_quickEnd = quickEnd; }
    // A run that succeeds leaves the port open, for the caller to go on
    // listening to the target; closing it is then the caller's. Every other
    // ending closes it as usual.
    void setPortKeptOnSuccess(bool kept) { m_portKeptOnSuccess = kept; }

    // The reason of the failure that ended the run, if one did.
    QString failureReason() const { return m_failure ? m_failure->reason() : QString(); }
    // What the user can do about that failure; empty when nothing.
    QString failureHint() const { return m_failure ? m_failure->hint() : QString(); }
    // What that failure was found to be caused by (Other when none ended it).
    Failure::Cause failureCause() const { return m_failure ? m_failure->cause() : Failure::Cause::Other; }

private:
    // Which failure handler takes a failure at this moment of the run.
    enum class Phase { PortAccess, FirmwareFile, Opening, Closing };
    // Which files the user chose; selects the success message.
    enum class FileChoice { None, ApplicationOnly, EepromOnly, Both };
    // Where the run goes after the handshake.
    enum class Next { NoFile, EepromFile, ApplicationFile };
    // Where a run's final message stands among the steps that release what
    // the run holds (the file, the port, the host's busy state).
    enum class MessageAt { BeforeRelease, AfterPortClosed, AfterIdle };

    // How a run ends: the outcome, its message and the order of release.
    struct Ending
    {
        Ending(DownloadOutcome outcome = DownloadOutcome::Stopped, QString message = {}, bool warning = false,
               MessageAt messageAt = MessageAt::BeforeRelease, bool afterFailure = false)
            : outcome(outcome), message(std::move(message)), warning(warning), messageAt(messageAt)
            , afterFailure(afterFailure)
        {
        }
        DownloadOutcome outcome;
        QString message; // empty: none
        bool warning;
        MessageAt messageAt;
        bool afterFailure;
    };
    // Thrown to leave the run from deep inside a phase.
    struct Stop
    {
        Ending ending;
    };

    Ending attempt();
    DownloadOutcome finish(Ending ending);
    Ending endingForFailure(const Failure &failure);
    void showMessage(const Ending &ending);

    // Runs a step with the given failure handler armed, the previous one
    // armed again after it.
    template<typename Step>
    void inPhase(Phase phase, Step step)
    {
        const Phase outer = m_phase;
        m_phase = phase;
        step();
        m_phase = outer;
    }

    std::optional<QString> missingChoice();
    bool setUpPort();
    Next handshake();
    void requestInJumpMode();
    void requestInWaitMode();
    void awaitHandshakeAnswer();
    Next checkReply();
    Ending sendFiles(Next first);
    void startEepromFile();
    void startApplicationFile();
    void openFile(MemoryKind memory);
    void countLines();
    void sendLines();
    LineReply sendLine(const QByteArray &line, int &sends);
    bool replyHeard();
    void judgeLine(const LineReply &reply, int sends);
    std::optional<Ending> endOfFile();
    void stopIfCancelled();
    void status(StatusKind kind, const QString &text);

    // A protocol field's bytes, read from the settings at the moment of use.
    QByteArray field(ProtocolField name);
    MemoryKind currentMemory() const;

    RunSettings &m_settings;
    DownloadObserver &m_observer;
    DownloadHost &m_host;
    TargetLine &m_line;
    Clock &m_clock;
    RunWait m_wait;

    DownloadMode m_mode = DownloadMode::Jump;
    bool m_quickEnd = false;
    bool m_portKeptOnSuccess = false;
    Phase m_phase = Phase::PortAccess;
    std::optional<Failure> m_failure; // the one that ended the run

    // The run's state, shared by its phases.
    bool m_flashFollows = false;
    FileChoice m_fileChoice = FileChoice::None;
    std::optional<MemoryKind> m_plan; // the file being sent or about to be
    QByteArray m_reply;
    BootloaderVersion m_version;
    int m_handshakeTry = 0;
    int m_linesDone = 0;
    LineFile m_file; // the firmware file being sent
    AnswerTokens m_tokens;
};
