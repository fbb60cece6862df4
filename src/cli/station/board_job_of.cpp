#include "cli/station/board_job_of.h"

FlashJob boardJobOf(const FlashJob &run, const PortChoice &port, int number)
{
    FlashJob job = run;
    job.port = port;
    // The settings name the Com number the board opens, as the window's
    // would.
    if (port.kind == PortChoice::Kind::ComNumber)
        job.settings.setComPortNumber(port.comNumber);
    job.output.json = true;
    job.output.logFile.clear();
    if (!run.output.traceFile.isEmpty())
        job.output.traceFile = run.output.traceFile + u'.' + QString::number(number);
    return job;
}
