#pragma once

struct CliOptions;
class RunDeadline;

// One board's download, or the monitor alone, in this process: the files
// checked, the port opened, the run, its record kept, and the monitor after
// it when asked for. deadline: the bound of --timeout, or null. Returns the
// program's exit status.
int runDownload(const CliOptions &options, RunDeadline *deadline);
