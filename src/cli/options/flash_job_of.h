#pragma once

#include "station/flash_job.h"

#include <QString>
#include <optional>

struct CliOptions;

// The settings a run uses: the --settings file (or the defaults) with every
// option applied; or, when the file cannot be used, why.
struct SettingsOfRun
{
    std::optional<Settings> settings;
    QString file;    // the --settings file; empty: the defaults
    QString failure; // why the file cannot be used
    // "cannot use the settings file FILE: REASON"
    QString problem() const;
};
SettingsOfRun readSettingsOfRun(const CliOptions &options);

// The flash of one board the options ask for, on the settings of the run.
// Its files are not read yet.
FlashJob flashJobOf(const CliOptions &options, const Settings &settings);

// The port as the options name it, for a record of a run that never chose
// one (its settings file could not be used): the device, or the Com number
// given; empty when neither was.
QString portGiven(const CliOptions &options);
