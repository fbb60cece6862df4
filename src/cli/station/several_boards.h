#pragma once

#include <chrono>

struct FlashRequest;
class RunDeadline;

// The same files to several boards at once, one per --port. The files are
// read once, and each board's download runs in a process of its own
// (station/board_supervisor.h), handed the run's job on its port, so that a
// board whose device hangs, whose port vanishes or whose download fails in
// any way cannot disturb another. Each board reports its state and progress
// on a pipe of its own (board_events.h). This process shows one line per
// board, forwards Ctrl-C, SIGTERM and SIGHUP, writes the log and ends with a
// table.
//
// With --timeout every board keeps the bound itself. deadline: the station's
// own bound (made with StationHardEndAfter), which gives up on outputs that
// nobody reads and ends a board still running a second after it (a process
// stopped, or stuck where its own bound cannot reach).
inline constexpr std::chrono::milliseconds StationHardEndAfter{1500};
int runSeveralBoards(const FlashRequest &flash, const RunDeadline *deadline);
