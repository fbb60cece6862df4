#pragma once

#include "app/settings.h"
#include "records/record_store.h"
#include "records/store_location.h"

#include <QString>
#include <optional>

struct CliOptions;
struct SettingsOfRun;

// What the commands beside a flash are asked, each parsed and checked once.

// The boards of the record store that the filters pick, and their yield.
struct HistoryQuery
{
    std::optional<StoreLocation> store; // nullopt: the default store
    HistoryFilter filter;
    bool json = false;
    bool quiet = false;
};
HistoryQuery historyQueryOf(const CliOptions &options);

// The settings of a run written to a file, for the window or a later
// --settings.
struct SettingsExport
{
    QString file;
    // The settings, or why the --settings file they start from cannot be
    // used.
    std::optional<Settings> settings;
    QString failure;
    bool quiet = false;
};
SettingsExport settingsExportOf(const CliOptions &options, const SettingsOfRun &settings);
