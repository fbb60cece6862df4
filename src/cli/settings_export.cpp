/*
 * Writes the settings a job carries to its file and reports on the console. The exit status is
 * FileError when the job holds no settings (its failure text is shown) or the write throws, and
 * Success otherwise.
 */
#include "cli/settings_export.h"

#include "app/settings_file.h"
#include "cli/console/console_output.h"
#include "cli/options/command_jobs.h"
#include "platform/failure.h"
#include "station/exit_codes.h"

int writeSettings(const SettingsExport &job)
{
    ConsoleOutput console(job.quiet);
    const QString name = QStringLiteral("tarnwick-cli: ");
    if (!job.settings) {
        console.error(name + job.failure);
        return ExitCode::FileError;
    }
    try {
        writeSettingsFile(job.file, *job.settings);
    } catch (const Failure &failure) {
        console.error(name + failure.reason());
        return ExitCode::FileError;
    }
    return ExitCode::Success;
}
