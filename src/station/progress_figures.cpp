/*
 * Clamps a file's raw line counts and elapsed time into progress figures, and names the memory
 * being sent with a fixed-width label.
 */
#include "station/progress_figures.h"

#include <algorithm>

QString memoryLabel(MemoryKind memory)
{
    return memory == MemoryKind::Eeprom ? QStringLiteral("EEPROM") : QStringLiteral("FLASH ");
}

ProgressFigures progressOfFile(int lines, int done, qint64 elapsedMs)
{
    ProgressFigures figures;
    figures.total = std::max(lines, 0);
    figures.done = std::clamp(done, 0, figures.total);
    figures.elapsedMs = std::max<qint64>(elapsedMs, 0);
    return figures;
}
