#include "cli/cli_app.h"
#include "platform/file_name.h"

#include <QCoreApplication>
#include <QStringList>
#include <csignal>

int main(int argc, char *argv[])
{
    // A closed standard error or standard output (the reader of a pipe gone)
    // must never end a download halfway: writes to it fail quietly instead.
    std::signal(SIGPIPE, SIG_IGN);
    // The arguments as the bytes given: QCoreApplication::arguments() turns
    // a byte that is not UTF-8 into U+FFFD, and a file named with one could
    // then be neither read nor written.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << fileNameFromBytes(argv[i]);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tarnwick-cli"));
    return runTarnwickCli(arguments);
}
