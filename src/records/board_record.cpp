/*
 * Gives the first flash file's hash, else the first file's, else empty.
 */
#include "records/board_record.h"

QString BoardRecord::firmware() const
{
    for (const FileRecord &file : files) {
        if (file.memory == QLatin1String("flash"))
            return file.sha256;
    }
    return files.isEmpty() ? QString() : files.constFirst().sha256;
}
