#pragma once

#include "station/flash_job.h"

#include <QString>
#include <QStringList>

// What reading a job's files found.
struct JobFilesRead
{
    // The first file refused, in one line, and what to do about it; empty
    // when every file is sound.
    QString problem;
    QString hint;
    // The file was refused by its check alone: --no-check would send it.
    bool uncheckedWouldSend = false;
    // "FILE: how it was read", for --verbose.
    QStringList notes;

    bool ok() const { return problem.isEmpty(); }
};

// Reads each file the job's settings tick, once, into job.files, as every
// board of the run sends it (hex_check.h: checked, converted, re-blocked as
// job.filePlan asks). A broken file is refused before any target is
// touched; a sound one is sent as it was read here, so that a build or an
// editor rewriting it meanwhile cannot make a download a mix of two files.
// Unchecked, a file that cannot be read at all is left out, for the run to
// say so when it opens it.
JobFilesRead readJobFiles(FlashJob &job);
