#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// What the check of a firmware file found.
struct HexCheckResult
{
    // Empty when the file is sound; otherwise one line naming the file, the
    // line (when one is at fault) and what is wrong.
    QString problem;
    // The non-empty lines: the records a download sends.
    int records = 0;
    // False when the file could not be opened or read at all.
    bool readable = true;
    // False when a line of the file is no record: then not even --no-check
    // sends it with --record-bytes, which needs to read every record.
    bool recordsSound = true;
    // Every byte of a sound file as it was read: the download sends this copy,
    // not what the file holds by the time it is sent.
    QByteArray content;

    bool ok() const { return problem.isEmpty(); }
};

// The most lines a download can take: its line count is a 16-bit number, and
// empty lines count too.
inline constexpr int MaxDownloadLines = 32767;

// Reads a firmware file through, as a download would read it, and checks it
// as Intel HEX (IntelHex::Reader: every non-empty line a sound record, the
// end-of-file record last) before any port is opened, and that it has no
// more lines than a download can count. A broken file is then refused before
// the target is half programmed with it.
HexCheckResult checkHexFile(const QString &path);

// How the command line reads a file it sends.
struct SendPreparation
{
    bool check = true;               // checked as checkHexFile checks it
    std::optional<int> recordBytes;  // re-blocked into records of up to this many data bytes
};

// A file read once, as the run will send it: checked when asked, and
// re-blocked when asked (IntelHex::reblockRecords), then the re-blocked
// records checked, so that the check, the line counts and the trace all
// see what is sent. A line that is no record cannot be re-blocked: the
// problem then names the file and the line, checked or not.
HexCheckResult prepareFileToSend(const QString &path, const SendPreparation &how);
