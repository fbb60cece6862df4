#pragma once

struct FlashJob;
struct FlashRequest;
class RunDeadline;

// One board's flash, or the monitor alone, in this process: its files read
// (unless the job holds them read already), the port opened, the run, its
// record kept, and the monitor after it when asked for. deadline: the bound
// of --timeout, or null. Returns the program's exit status.
int runFlashJob(const FlashJob &job, RunDeadline *deadline);

// The flash of one board the command line asks for; a settings file that
// cannot be used ends the run with its record before anything else.
int runFlash(const FlashRequest &flash, RunDeadline *deadline);
