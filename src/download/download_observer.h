#pragma once

#include <QString>

// How a run ended; the window shows a message for most of these, the
// command-line front end turns them into exit codes.
enum class DownloadOutcome {
    ChoiceIncomplete,       // a ticked file without a name; nothing was touched
    Success,                // the bootloader reported the last file complete without errors
    FileCompleteWithErrors, // ... complete with errors
    NoAnswerAtEnd,          // no end answer after the last file
    NoBootloaderResponse,   // the handshake got no ready answer
    EepromRefused,          // an EEPROM download to a bootloader older than 1.3
    NoFileChosen,           // neither box ticked: handshake only
    Stopped,                // Cancel, or No to a question
    PortAccessFailed,       // the port could not be set up or opened
    FirmwareFileFailed,     // a failure during the handshake, a transfer or an end of file
    OpeningFailed,          // a firmware file could not be opened
    ClosingFailed,          // the host could not be put back to rest
};

// The two memories of the target, one file each.
enum class MemoryKind { Eeprom, Flash };

// What the status line says; the text comes with it, ready to show.
enum class StatusKind {
    InitializingPort,
    RequestingAck,     // jump mode: a try of the jump command and ready request
    MainCodeResponded, // the application answered that its bootloader starts
    WaitingForActive,  // wait mode: the user resets the target
    RequestingReady,   // wait mode: a try of the ready request
    OpeningFile,
    SendingFile,
};

// What the bootloader said about one line, the strongest first: a checksum
// error outweighs anything else in the same reply.
enum class LineAnswer {
    None,               // nothing the protocol knows, or no reply at all
    ChecksumError,
    PageError,
    LineComplete,
    FileCompleteErrors, // an end answer already to this line
    FileCompleteOk,
};

// The three questions a line can raise.
enum class LineQuestion { ChecksumError, PageError, NoResponse };

// The version from the bootloader's ready answer.
struct BootloaderVersion
{
    bool reported = false; // the answer held a version marker
    float number = 0.0f;   // 0 when none was reported
    // What the bootloader said after its version marker, up to the end of
    // that line, as it said it (blanks at either end left out): records keep
    // it beside the number read from it.
    QString text;

    // Compared in single precision, as the bootloader's number is held: a
    // reported 1.3 is not below 1.3f, 1.29 is.
    bool takesEeprom() const { return number >= 1.3f; }
    // Older bootloaders do not answer every line; the run then waits a
    // short fixed time per line instead.
    bool answersEveryLine() const { return number >= 1.28f; }
};

// A firmware file about to be sent, its lines counted.
struct FileStart
{
    MemoryKind memory = MemoryKind::Flash;
    QString path;
    // The lines of the file, empty lines included.
    int lines = 0;
    // The lines that go to the target: those that are not empty.
    int linesToSend = 0;
};

// What happens during a run, in the order it happens. A host turns these into
// whatever it shows: the window into its labels, timers and buttons, the
// command-line front end into lines and a progress bar. Every event has an
// empty default, so a host overrides only what it shows.
class DownloadObserver
{
public:
    virtual ~DownloadObserver() = default;

    // The choices are complete and the run takes the port: the host must make
    // a second run impossible until runEnded. Not sent for a run that ends at
    // the choice check.
    virtual void runStarted() {}
    virtual void statusChanged(StatusKind /*kind*/, const QString & /*text*/) {}
    // The handshake begins; the version is not known yet.
    virtual void handshakeStarted() {}
    // The ready answer has come and its version has been read.
    virtual void versionKnown(const BootloaderVersion & /*version*/) {}
    // An EEPROM file was asked for and the bootloader is too old to write
    // EEPROM; the run ends. The window withdraws its EEPROM choice.
    virtual void eepromRefused(const BootloaderVersion & /*version*/) {}
    // The lines of a file about to be sent have been counted. A host that
    // cannot follow a file this long throws Failure (the file's failure ends
    // the run), before anything of the file is shown.
    virtual void fileCounted(const FileStart & /*file*/) {}
    virtual void fileStarted(const FileStart & /*file*/) {}
    // The lines sent so far, after a line has been answered and judged: 1
    // after the first line, linesToSend after the last one.
    virtual void linesDone(int /*done*/) {}
    // One line's last answer: its number among the file's non-empty lines,
    // how often it was sent, what the bootloader said.
    virtual void lineAnswered(int /*lineNumber*/, int /*sends*/, LineAnswer /*answer*/) {}
    // A question was put to the user and answered (goOn: Yes).
    virtual void questionAnswered(LineQuestion /*question*/, int /*lineNumber*/, bool /*goOn*/) {}
    // The file's last line has gone; its end answer is awaited now.
    virtual void fileEnded(MemoryKind /*memory*/) {}
    // The run has released the port and the file: the host returns to rest.
    // message: the run's final message (empty when there is none); it has
    // been shown, except after the handshake of a run with neither file
    // ticked, whose message follows.
    virtual void runEnded(DownloadOutcome /*outcome*/, const QString & /*message*/) {}
    // A message has told the user to choose a file: the host leads the user
    // there (the window focuses the application file's Browse button).
    virtual void fileChoiceWanted() {}
};
