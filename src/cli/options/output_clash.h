#pragma once

#include "app/settings.h"
#include "download/download_observer.h"

#include <QString>
#include <QStringList>

struct CliOptions;

struct FileToSend
{
    MemoryKind memory;
    QString path;
};

// The files a run sends, as the settings tick and name them, EEPROM first.
QList<FileToSend> filesToSend(const Settings &settings);

// A file that a run writes (--log, --trace, --write-settings) must never be
// one it reads (the firmware files, the --settings file): a trace opened over
// the firmware would empty it before a byte is sent. The same file is found
// through links, by device and inode. The two outputs of a run must differ
// too, or the trace would empty the station's log.
//
// settings: what the run would use, when known (its ticked files count as
// inputs even when only the --settings file names them).
// Returns the usage error as one line, or empty when every output is apart.
QString outputClash(const CliOptions &options, const std::optional<Settings> &settings);
