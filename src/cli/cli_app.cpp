#include "cli/cli_app.h"
#include "cli/options/cli_job.h"
#include "cli/board_job.h"
#include "cli/options/command_jobs.h"
#include "cli/options/flash_job_of.h"
#include "cli/run/run_download.h"

#include "app/app_info.h"
#include "app/settings_file.h"
#include "cli/run/board_arrival.h"
#include "station/board_report.h"
#include "station/board_supervisor.h"
#include "cli/console/cli_host.h"
#include "cli/options/cli_help.h"
#include "cli/options/cli_options.h"
#include "cli/run/cli_run_settings.h"
#include "cli/console/console_output.h"
#include "station/exit_codes.h"
#include "cli/run/hex_check.h"
#include "cli/history_report.h"
#include "cli/output/line_trace.h"
#include "cli/run/observer_tee.h"
#include "cli/options/output_clash.h"
#include "cli/output/record_output.h"
#include "cli/output/run_deadline.h"
#include "station/run_record.h"
#include "cli/output/run_record_keeper.h"
#include "cli/monitor/serial_monitor.h"
#include "cli/run/serial_number_writer.h"
#include "cli/station/several_boards.h"
#include "cli/station/station_loop.h"
#include "cli/port_listing.h"
#include "cli/settings_export.h"
#include "cli/console/signal_cancel.h"
#include "cli/console/terminal_prompt.h"
#include "download/download_run.h"
#include "platform/clock.h"
#include "platform/failure.h"
#include "platform/port_identity.h"
#include "platform/port_map.h"
#include "records/record_store.h"

#include <QSysInfo>
#include <algorithm>
#include <csignal>
#include <optional>

namespace {

const QString Name = QStringLiteral("tarnwick-cli: ");

// What follows an error of the command line: the usage of the form it took.
QString usageAfterError(const CliParseResult &parsed)
{
    if (parsed.options.command || parsed.unknownCommand)
        return cliCommandUsage(parsed.options.command);
    return cliUsage();
}

// Runs the job; the program's exit status.
struct JobRunner
{
    ConsoleOutput &console;
    RunDeadline *deadline;

    int operator()(const HelpRequest &help) const
    {
        const QString text = help.topic ? cliCommandHelp(*help.topic) : cliHelp();
        for (const QString &line : text.trimmed().split(u'\n'))
            console.result(line);
        return ExitCode::Success;
    }
    int operator()(const VersionRequest &) const
    {
        console.result(QStringLiteral("tarnwick-cli ") + AppInfo::versionText());
        return ExitCode::Success;
    }
    int operator()(const PortListing &) const
    {
        const PortMap map(AppInfo::settingsFolder());
        for (const QString &line : describeComPorts(map, systemPortIdentities()))
            console.result(line);
        return ExitCode::Success;
    }
    int operator()(const HistoryQuery &query) const { return showHistory(query); }
    int operator()(const SettingsExport &job) const { return writeSettings(job); }
    int operator()(const StationRequest &station) const { return runStation(station); }
    int operator()(const FlashRequest &flash) const
    {
        return flash.severalBoards() ? runSeveralBoards(flash, deadline) : runFlash(flash, deadline);
    }
};

// The bound of --timeout, so that reading the inputs (a FIFO named as the
// settings file) and opening the outputs are bounded too. A station has no
// bound of its own: each board's download keeps --timeout itself; nor has
// writing a settings file.
void startDeadline(const CliOptions &options, std::optional<RunDeadline> &deadline)
{
    if (options.station || !options.timeoutSeconds || !options.writeSettingsFile.isEmpty())
        return;
    if (options.ports.size() > 1)
        deadline.emplace(*options.timeoutSeconds, nullptr, StationHardEndAfter);
    else
        deadline.emplace(*options.timeoutSeconds, [] { SignalCancel::requestForTimeout(); });
}

// The options made one job, and that job run.
int runJobOf(const CliOptions &options, const QString &prefix)
{
    ConsoleOutput console(false);
    if (const std::optional<CliJob> job = jobWithoutSettings(options))
        return std::visit(JobRunner{console, nullptr}, *job);
    std::optional<RunDeadline> deadline;
    startDeadline(options, deadline);
    // The settings of the run, read once, here, whatever runs on them.
    const SettingsOfRun settings = readSettingsOfRun(options);
    // Before anything is opened for writing.
    const QString clash = outputClash(options, settings.settings);
    if (!clash.isEmpty()) {
        console.error(prefix + clash);
        return ExitCode::UsageError;
    }
    return std::visit(JobRunner{console, deadline ? &*deadline : nullptr}, jobOnSettings(options, settings));
}

} // namespace

int runTarnwickCli(const QStringList &arguments)
{
    // A board of a station, started by its supervisor: the job comes whole
    // on standard input, not as options.
    if (arguments.size() == 2 && arguments.at(1) == QLatin1String(BoardJobArgument))
        return runBoardJob();
    ConsoleOutput console(false);
    // Nothing asked: the default settings name no file, and a download of
    // them would only say so.
    if (arguments.size() <= 1) {
        for (const QString &line : cliShortUsage().trimmed().split(u'\n'))
            console.error(line);
        return ExitCode::UsageError;
    }
    const CliParseResult parsed = parseCliArguments(arguments);
    const CliOptions &options = parsed.options;
    // In the command form a mistake is the command's: "tarnwick-cli flash: ".
    const QString prefix = cliErrorPrefix(options.command);
    if (!parsed.error.isEmpty()) {
        console.error(prefix + parsed.error);
        for (const QString &line : usageAfterError(parsed).trimmed().split(u'\n'))
            console.error(line);
        return ExitCode::UsageError;
    }
    return runJobOf(options, prefix);
}
