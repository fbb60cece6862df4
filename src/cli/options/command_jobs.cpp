/*
 * Builds the requests of the history and settings commands from the parsed options, each one plain
 * data that its command then runs without looking at CliOptions again.
 */
#include "cli/options/command_jobs.h"

#include "cli/options/cli_options.h"
#include "cli/options/flash_job_of.h"

HistoryQuery historyQueryOf(const CliOptions &options)
{
    return {.store = options.records,
            .filter = {options.historySince, options.historyFirmware, options.historySerial},
            .json = options.json,
            .quiet = options.quiet};
}

SettingsExport settingsExportOf(const CliOptions &options, const SettingsOfRun &settings)
{
    return {.file = options.writeSettingsFile,
            .settings = settings.settings,
            .failure = settings.failure,
            .quiet = options.quiet};
}
