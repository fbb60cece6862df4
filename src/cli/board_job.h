#pragma once

// One board of several, or of a station, in the process of its own that the
// board supervisor started (station/board_supervisor.h): `tarnwick-cli
// --board-job`, its flash job read whole from standard input (the codec's
// bytes), run as a single board's run is, with the bound of its --timeout.
// Its record goes to standard output as the JSON line the station reads.
// Not an option of the table: neither --help, the manual nor the completion
// show it. Returns the program's exit status.
int runBoardJob();
