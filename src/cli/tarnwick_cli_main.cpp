#include "cli/cli_app.h"

#include <QCoreApplication>
#include <csignal>

int main(int argc, char *argv[])
{
    // A closed standard error or standard output (the reader of a pipe gone)
    // must never end a download halfway: writes to it fail quietly instead.
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tarnwick-cli"));
    return runTarnwickCli(QCoreApplication::arguments());
}
