/*
 * Turns the parsed options into what one flash needs: the settings of the run, read from the
 * --settings file or the defaults with the options applied, and the FlashJob built on them.
 * readSettingsOfRun comes first; flashJobOf takes the Settings it produced, so the port's Com
 * number and the rate come from the settings after the options were applied. The helpers copy each
 * group of options into the job's plan structs unchanged.
 */
#include "cli/options/flash_job_of.h"

#include "app/settings_file.h"
#include "cli/options/cli_options.h"
#include "cli/options/output_clash.h"
#include "platform/failure.h"
#include "app/settings.h"

namespace {

PortChoice portChoiceOf(const CliOptions &options, const Settings &settings)
{
    PortChoice choice;
    choice.comNumber = settings.comPortNumber();
    // A --port usb: or serial: selector wins over a device path, and a path over the Com number,
    // which is filled in either way.
    if (options.serial.portSelector) {
        choice.kind = PortChoice::Kind::Selector;
        choice.selector = options.serial.portSelector;
    } else if (!options.portDevice.isEmpty()) {
        choice.kind = PortChoice::Kind::Device;
        choice.device = options.portDevice;
    }
    return choice;
}

std::optional<SerialNumberPlan> serialNumberPlanOf(const CliOptions &options)
{
    if (!options.serialAt)
        return std::nullopt;
    // start stays nullopt when --serial-start was not given.
    return SerialNumberPlan{.memory = options.serialAt->memory,
                            .address = options.serialAt->address,
                            .format = options.serialFormat,
                            .start = options.serialStart};
}

std::optional<MonitorPlan> monitorPlanOf(const CliOptions &options, const Settings &settings)
{
    if (!options.monitor)
        return std::nullopt;
    // --monitor with nothing to send watches the target alone; the flash
    // command always downloads, and says so when there is nothing to send.
    const bool alone = filesToSend(settings).isEmpty() && options.command != CliCommand::Flash;
    return MonitorPlan{.baudRate = options.monitorBaud, .timestamps = options.monitorTimestamps, .alone = alone};
}

} // namespace

SettingsOfRun readSettingsOfRun(const CliOptions &options)
{
    if (options.settingsFile.isEmpty())
        return {options.applyTo(Settings::defaults()), {}, {}};
    try {
        return {options.applyTo(readSettingsFile(options.settingsFile)), options.settingsFile, {}};
    } catch (const Failure &failure) {
        return {std::nullopt, options.settingsFile, failure.reason()};
    }
}

QString SettingsOfRun::problem() const
{
    return QStringLiteral("cannot use the settings file %1: %2").arg(file, failure);
}

FlashJob flashJobOf(const CliOptions &options, const Settings &settings)
{
    FlashJob job;
    job.settings = settings;
    job.port = portChoiceOf(options, settings);
    job.line = {.baudRate = baudRateOfRun(options, settings),
                .pulse = {.line = options.serial.reset, .ms = options.serial.resetMs},
                .verbose = options.serial.verbose};
    job.mode = options.downloadMode;
    job.onError = options.onError;
    job.filePlan = {.check = options.checkFiles,
                    .recordBytes = options.recordBytes,
                    .flashAddress = options.flashAddress};
    job.output = {.json = options.json,
                  .quiet = options.quiet,
                  .logFile = options.logFile,
                  .traceFile = options.traceFile};
    job.timeoutSeconds = options.timeoutSeconds;
    job.quickEnd = options.quickEnd;
    job.records = {.store = options.records,
                   .stationName = options.stationName,
                   .operatorName = options.operatorName};
    job.serialNumber = serialNumberPlanOf(options);
    job.monitor = monitorPlanOf(options, settings);
    return job;
}

QString portGiven(const CliOptions &options)
{
    // A device path wins; only with none does a Com number count: --port 3 gives comPortName(3),
    // and with neither the empty portDevice is returned.
    return options.portDevice.isEmpty() && options.comPortNumber ? comPortName(*options.comPortNumber)
                                                                 : options.portDevice;
}
