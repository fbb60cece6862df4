/*
 * Turns parsed command-line options into one typed job for the rest of the program to run.
 * jobWithoutSettings is asked first and answers for help, version, port listing and history. When
 * it gives nullopt, the caller loads the run's settings and passes them to jobOnSettings, which
 * builds a station, settings-export or flash request. The flash and station requests carry the
 * options' ports and output plan unchanged.
 */
#include "cli/options/cli_job.h"

#include "cli/options/cli_options.h"
#include "cli/options/flash_job_of.h"

namespace {

OutputPlan outputPlanOf(const CliOptions &options)
{
    return {.json = options.json, .quiet = options.quiet, .logFile = options.logFile, .traceFile = options.traceFile};
}

std::optional<FlashJob> jobOf(const CliOptions &options, const SettingsOfRun &settings)
{
    // A settings file that cannot be used still yields a request with job left empty, so each
    // board's record can report settingsProblem instead of the run failing here.
    if (!settings.settings)
        return std::nullopt;
    return flashJobOf(options, *settings.settings);
}

FlashRequest flashRequestOf(const CliOptions &options, const SettingsOfRun &settings)
{
    return {.job = jobOf(options, settings),
            .settingsProblem = settings.settings ? QString() : settings.problem(),
            .ports = options.ports,
            .portGiven = portGiven(options),
            .output = outputPlanOf(options),
            .timeoutSeconds = options.timeoutSeconds};
}

StationRequest stationRequestOf(const CliOptions &options, const SettingsOfRun &settings)
{
    return {.job = jobOf(options, settings),
            .settingsFile = options.settingsFile,
            .ports = options.ports,
            .boardsPerPort = options.stationCount,
            .gapSeconds = options.stationGapSeconds,
            .stationName = options.stationName,
            .output = outputPlanOf(options)};
}

} // namespace

std::optional<CliJob> jobWithoutSettings(const CliOptions &options)
{
    // Checked in this order, so help wins over version, version over the port listing, and that
    // over history when several are given.
    if (options.help)
        return HelpRequest{options.helpTopic};
    if (options.version)
        return VersionRequest{};
    if (options.listPorts)
        return PortListing{};
    if (options.history)
        return historyQueryOf(options);
    return std::nullopt;
}

CliJob jobOnSettings(const CliOptions &options, const SettingsOfRun &settings)
{
    // Station wins over --write-settings, which wins over a download; a flash request is what is
    // left.
    if (options.station)
        return stationRequestOf(options, settings);
    if (!options.writeSettingsFile.isEmpty())
        return settingsExportOf(options, settings);
    return flashRequestOf(options, settings);
}
