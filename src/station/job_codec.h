#pragma once

#include "station/flash_job.h"

#include <QByteArray>
#include <QString>
#include <optional>

// A board's job as one value, for the board's process of its own: compact
// JSON with every field of the job, the files' bytes included (Base64), so
// that the process runs exactly the job the station made and reads no file
// and no option again. The value names its format version; a process of
// another version refuses it rather than guess at a field.
//
//   {"tarnwick_flash_job":1,"settings":{...},"port":{...},"line":{...},...}
//
// Every field is written, an optional one that is empty as null. Texts are
// JSON strings as they stand: a file name's byte that is not UTF-8 (a lone
// surrogate, platform/file_name.h) is written as "\udcXX" and read back as
// the same character.
inline constexpr int FlashJobFormatVersion = 1;

QByteArray encodeFlashJob(const FlashJob &job);

// The job, or nullopt and why in *problem: not JSON, not a flash job, a job
// of another format version, or a field missing or malformed (named by its
// place: "port.selector.vendor_id: 70000 is not from 0 to 65535").
std::optional<FlashJob> decodeFlashJob(const QByteArray &bytes, QString *problem);
