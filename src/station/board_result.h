#pragma once

#include "station/board_outcome.h"

#include <QString>

class BoardProcess;

// What the download process of one board left once it has ended: its exit
// status and its record, as a typed outcome. A process that left no record
// (it crashed or was killed) gets one saying so, in the shape of every
// other: its port, its rate (lostBaud), its status and its last line on
// standard error; its outcome is "lost" (exit status 70), or "timed_out"
// (9) when endedForTimeout: the station ended it after --timeout.
BoardOutcome boardOutcome(const BoardProcess &process, const QString &port, int lostBaud, bool endedForTimeout);
