#pragma once

#include <QtGlobal>

// The window-level variables that the main window keeps about downloads, all
// 16-bit signed and 0 when the window is created: Cancel sets
// CancelRequested, the busy state clears it, Timer1 raises TickCount, and the
// events of a run fill in the plan and the line counts that Timer3 shows.
struct DownloadVariables
{
    qint16 DownloadPlan = 0;    // 0 none, 1 the EEPROM file, 2 the application file
    qint16 CancelRequested = 0; // -1 true, 0 false
    qint16 TickCount = 0;       // raised by Timer1 up to 5
    qint16 LinesRemaining = 0;
    qint16 LinesTotal = 0;

    static constexpr int TickIntervalMs = 60;
    static constexpr qint16 TickLimit = 5;
    void tick()
    {
        if (TickCount < TickLimit)
            ++TickCount;
    }
};
