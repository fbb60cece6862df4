#pragma once

#include <QStringList>

struct CliOptions;

// The same files to several boards at once, one per --port. Each board's
// download runs in a tarnwick-cli process of its own (this program again,
// with that one port and --json), so that a board whose device hangs, whose
// port vanishes or whose download fails in any way cannot disturb another:
// the engine, the signal handling and the port lock are each process's own,
// as they are for a single board. This process shows one progress line per
// board, forwards Ctrl-C and SIGTERM, writes the log and ends with a table.
int runSeveralBoards(const CliOptions &options);

// The command line of one board's process: every option given but --port,
// --json, --log and --trace, then this board's port, --json and its own trace
// file (trace.N, N counting boards from 1).
QStringList boardArguments(const CliOptions &options, const QString &port, int board);
