#pragma once

#include "download/download_observer.h"

#include <QString>
#include <QtGlobal>

// The figures of one file being sent.
struct ProgressFigures
{
    int total = 0;        // lines to send
    int done = 0;         // lines sent
    qint64 elapsedMs = 0; // since the first line went out
};

// The figures of a file of `lines` lines (empty ones included) of which
// `done` have been sent.
ProgressFigures progressOfFile(int lines, int done, qint64 elapsedMs);

// What the progress line calls the file being sent: "FLASH " or "EEPROM",
// of one width, so that the bars of the two line up.
QString memoryLabel(MemoryKind memory);
