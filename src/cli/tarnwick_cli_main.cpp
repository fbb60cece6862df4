#include "cli/cli_app.h"
#include "cli/cli_options.h"
#include "cli/settings_export.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tarnwick-cli"));
    const QStringList arguments = QCoreApplication::arguments();
    // Writing a settings file is a task of its own, without a port or a
    // download; help, version, the port list and usage errors go the usual way.
    const CliParseResult parsed = parseCliArguments(arguments);
    const CliOptions &options = parsed.options;
    if (parsed.error.isEmpty() && !options.writeSettingsFile.isEmpty() && !options.help && !options.version
        && !options.listPorts)
        return writeSettingsForOptions(options);
    return runTarnwickCli(arguments);
}
