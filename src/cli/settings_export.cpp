#include "cli/settings_export.h"

#include "app/settings_file.h"
#include "cli/console/console_output.h"
#include "station/exit_codes.h"
#include "platform/failure.h"

int writeSettingsForOptions(const CliOptions &options)
{
    ConsoleOutput console(options.quiet);
    const QString name = QStringLiteral("tarnwick-cli: ");
    try {
        const Settings base =
            options.settingsFile.isEmpty() ? Settings::defaults() : readSettingsFile(options.settingsFile);
        writeSettingsFile(options.writeSettingsFile, options.applyTo(base));
    } catch (const Failure &failure) {
        console.error(name + failure.reason());
        return ExitCode::FileError;
    }
    return ExitCode::Success;
}
