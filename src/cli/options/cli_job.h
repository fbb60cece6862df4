#pragma once

#include "cli/options/command_jobs.h"
#include "cli/options/command_table.h"
#include "station/flash_job.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <variant>

struct CliOptions;
struct SettingsOfRun;

// What a command line asks for, parsed and checked once: one typed value
// per command, each run by the part of the program that takes it.

struct HelpRequest
{
    std::optional<CliCommand> topic; // none: the help of the whole program
};

struct VersionRequest
{
};

// Which device each Com number opens now.
struct PortListing
{
};

// One board, or the same files to several at once (one --port each).
struct FlashRequest
{
    // The flash of each board; nullopt when the settings file cannot be
    // used, which every board's record then says.
    std::optional<FlashJob> job;
    QString settingsProblem; // "cannot use the settings file FILE: REASON"
    QStringList ports;       // every --port, as given
    QString portGiven;       // for a single run's record without settings
    OutputPlan output;
    std::optional<double> timeoutSeconds;

    bool severalBoards() const { return ports.size() > 1; }
};

// Board after board at each port, unattended.
struct StationRequest
{
    std::optional<FlashJob> job; // nullopt: the settings file cannot be used
    QString settingsFile;
    QStringList ports;
    std::optional<int> boardsPerPort;
    std::optional<double> gapSeconds; // a board has gone when its line is this quiet
    QString stationName;              // empty: the host name
    OutputPlan output;
};

using CliJob = std::variant<HelpRequest, VersionRequest, PortListing, HistoryQuery, SettingsExport, FlashRequest,
                            StationRequest>;

// The jobs that need no settings of a run (help, version, ports, history);
// nullopt for the others.
std::optional<CliJob> jobWithoutSettings(const CliOptions &options);
// The job of the options on the settings of the run.
CliJob jobOnSettings(const CliOptions &options, const SettingsOfRun &settings);
