#pragma once

#include <QString>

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

    bool ok() const { return problem.isEmpty(); }
};

// The most lines a download can take: its line count is a 16-bit number, and
// empty lines count too.
inline constexpr int MaxDownloadLines = 32767;

// Reads a firmware file through, as a download would read it, and checks it
// as Intel HEX before any port is opened: every non-empty line one
// well-formed record (a colon, pairs of hex digits, as many data bytes as its
// count byte says, a checksum that adds up, a record type 00 to 05 with the
// data its type needs: none for 01, two bytes for 02 and 04, four for 03 and
// 05), an end-of-file record with nothing after it, and no more lines than a
// download can count. A broken file is then refused before the target is
// half programmed with it.
HexCheckResult checkHexFile(const QString &path);
