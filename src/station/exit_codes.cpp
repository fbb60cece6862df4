/*
 * Maps a download's outcome onto the process's exit status, and for four failing outcomes the
 * cause behind the failure decides it. recordLostStatus turns a success into a file error and
 * passes any other status through. exitCodeTable gives the statuses as text for the help output.
 */
#include "station/exit_codes.h"

namespace {

// The outcomes whose exit status follows the failure's cause before the outcome itself.
bool isFailure(DownloadOutcome outcome)
{
    return outcome == DownloadOutcome::PortAccessFailed || outcome == DownloadOutcome::FirmwareFileFailed
        || outcome == DownloadOutcome::OpeningFailed || outcome == DownloadOutcome::ClosingFailed;
}

} // namespace

int exitCodeFor(DownloadOutcome outcome, Failure::Cause cause)
{
    // The cause wins over the outcome. An OpeningFailed whose cause is Device gives PortError, not
    // the FileError the switch would give. A failure with any other cause falls through to the
    // switch.
    if (isFailure(outcome) && cause == Failure::Cause::Device)
        return ExitCode::PortError;
    if (isFailure(outcome) && cause == Failure::Cause::File)
        return ExitCode::FileError;
    switch (outcome) {
    case DownloadOutcome::Success:
        return ExitCode::Success;
    case DownloadOutcome::FileCompleteWithErrors:
        return ExitCode::BootloaderErrors;
    case DownloadOutcome::NoAnswerAtEnd:
        return ExitCode::NoAnswerAtEnd;
    case DownloadOutcome::NoBootloaderResponse:
        return ExitCode::NoBootloaderResponse;
    case DownloadOutcome::EepromRefused:
        return ExitCode::EepromRefused;
    case DownloadOutcome::PortAccessFailed:
    case DownloadOutcome::ClosingFailed:
        return ExitCode::PortError;
    case DownloadOutcome::OpeningFailed:
    case DownloadOutcome::FirmwareFileFailed:
        return ExitCode::FileError;
    case DownloadOutcome::Stopped:
        return ExitCode::Stopped;
    // The command did not say what to send: a ticked file without a name, or
    // no file at all (the handshake ran, nothing was sent).
    case DownloadOutcome::ChoiceIncomplete:
    case DownloadOutcome::NoFileChosen:
        return ExitCode::UsageError;
    }
    // Reached for any outcome the switch does not list, since each listed case returns; such an
    // outcome is reported as a file error.
    return ExitCode::FileError;
}

int recordLostStatus(int status)
{
    // Only a success changes: Success becomes FileError, while a failing status such as
    // NoBootloaderResponse is returned as it came.
    return status == ExitCode::Success ? ExitCode::FileError : status;
}

QString exitCodeTable()
{
    // Plain text: the numbers here are written out, not taken from ExitCode, so a changed code
    // must be changed here as well.
    return QStringLiteral(
        "Exit status:\n"
        "   0  the download succeeded: the bootloader reported the last file complete\n"
        "   1  the bootloader reported the file complete with errors\n"
        "   2  no answer from the bootloader at the end of the file\n"
        "   3  no response from the target bootloader (handshake)\n"
        "   4  the bootloader is older than 1.3 and cannot write EEPROM\n"
        "   5  port error: the port could not be set up, opened or closed, or the\n"
        "      device failed or went away (an adapter unplugged), whatever the phase\n"
        "   6  file error: a firmware or settings file could not be opened or read,\n"
        "      or the download failed while sending for a reason other than the\n"
        "      device; also a download that succeeded but whose --log record or\n"
        "      --trace could not be written whole\n"
        "   7  stopped: \"no\" to a question, or --on-error stop\n"
        "   8  interrupted: Ctrl-C, SIGTERM or SIGHUP\n"
        "   9  timed out: --timeout passed and the run was cancelled\n"
        "  10  not recorded: the board was flashed, but the record store did not\n"
        "      take its record (kept on this computer until the store answers)\n"
        "  70  with several ports: a board's download process ended abnormally\n"
        "  64  usage error: a bad option, nothing to send, or an output file\n"
        "      (--log, --trace, --write-settings) that is one of the input files\n");
}
