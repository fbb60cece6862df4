#pragma once

#include "hex/firmware_image.h"
#include "station/flash_job.h"

#include <QByteArray>
#include <QString>
#include <optional>

// What the check of a firmware file found.
struct HexCheckResult
{
    // Empty when the file is sound; otherwise one line naming the file, the
    // line (when one is at fault) and what is wrong.
    QString problem;
    // What the user can do about the problem, one line; empty when there is
    // nothing more to say than the problem.
    QString hint;
    // The non-empty lines: the records a download sends.
    int records = 0;
    // False when the file could not be opened or read at all.
    bool readable = true;
    // False when a line of the file is no record: then not even --no-check
    // sends it with --record-bytes, which needs to read every record.
    bool recordsSound = true;
    // The file is no Intel HEX file: its content is the records it was
    // converted into (from ELF, S-record or raw binary), or it could not be
    // converted.
    bool converted = false;
    // Every byte of a sound file as it was read: the download sends this copy,
    // not what the file holds by the time it is sent.
    QByteArray content;
    // How a converted file was read, where a user might take it otherwise
    // (FirmwareText::note), for --verbose; empty when there is nothing to say.
    QString note;
    // The SHA-256 of the file's bytes as they are on the disk (before any
    // conversion), in lower-case hex: which build of the firmware it is.
    QString sha256;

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
    ImageMemory memory = ImageMemory::Flash;
    // Where a raw binary image goes; given, any file that is none of the
    // other formats is one.
    std::optional<quint32> binaryAddress;
};

// How a job asks a file of that memory to be read.
SendPreparation sendPreparationFor(const FilePlan &plan, MemoryKind memory);

// A file read once, as the run will send it.
//
// An S-record, ELF or raw binary file (one that holds bytes no text file
// holds, or any file of none of the formats when how.binaryAddress is given)
// is converted into Intel HEX records of 16 data bytes, or recordBytes,
// whether checked or not. A file that cannot be converted is refused, or,
// unchecked and not re-blocked, sent as it stands.
//
// An Intel HEX file, or a text file of none of the formats, is checked when
// asked, and re-blocked when asked (IntelHex::reblockRecords), then the
// re-blocked records checked. A line that is no record cannot be re-blocked:
// the problem then names the file and the line, checked or not.
//
// The check, the line counts and the trace all see what is sent.
HexCheckResult prepareFileToSend(const QString &path, const SendPreparation &how);
