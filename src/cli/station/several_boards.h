#pragma once

#include <QStringList>
#include <chrono>

struct CliOptions;
struct SettingsOfRun;
class RunDeadline;

// The same files to several boards at once, one per --port. Each board's
// download runs in a tarnwick-cli process of its own (this program again,
// with that one port and --json), so that a board whose device hangs, whose
// port vanishes or whose download fails in any way cannot disturb another:
// the engine, the signal handling and the port lock are each process's own,
// as they are for a single board. Each board reports its state and progress
// on a pipe of its own (board_events.h). This process shows one line per
// board, forwards Ctrl-C, SIGTERM and SIGHUP, writes the log and ends with a
// table.
//
// With --timeout every board keeps the bound itself. deadline: the station's
// own bound (made with StationHardEndAfter), which gives up on outputs that
// nobody reads and ends a board still running a second after it (a process
// stopped, or stuck where its own bound cannot reach).
inline constexpr std::chrono::milliseconds StationHardEndAfter{1500};
int runSeveralBoards(const CliOptions &options, const SettingsOfRun &settings, const RunDeadline *deadline);

// The command line of one board's process: every option given but --port,
// --json, --log, --trace and the station's own, then this board's port,
// --json and its own trace file (trace.N, N counting ports from 1). A
// station's board keeps its record in the default store when none is named.
QStringList boardArguments(const CliOptions &options, const QString &port, int board);
