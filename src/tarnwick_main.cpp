/*
 * Starts the window program. The command line is parsed first, and help, version and unknown
 * options are answered on the terminal before any QApplication exists. Otherwise the application
 * object is built under a DisplayGuard, and then the main window is started and the event loop
 * runs.
 */
#include "app/app_info.h"
#include "ui/display_guard.h"
#include "ui/form1.h"
#include "ui/window_command_line.h"

#include <QApplication>

#include <cstdio>
#include <memory>

int main(int argc, char *argv[])
{
    const WindowCommandLine line = WindowCommandLine::parse(argc, argv);
    switch (line.action) {
    case WindowCommandLine::Action::Help:
        std::fputs(qPrintable(windowHelpText()), stdout);
        return 0;
    case WindowCommandLine::Action::Version:
        std::fputs(qPrintable(QStringLiteral("tarnwick ") + AppInfo::versionText() + u'\n'), stdout);
        return 0;
    case WindowCommandLine::Action::Refused:
        std::fprintf(stderr, "tarnwick: unknown option %s (tarnwick --help lists the options)\n",
                     qPrintable(line.refused));
        // 64 is the conventional usage-error status, distinct from the 1 that DisplayGuard gives
        // for a missing display.
        return 64;
    case WindowCommandLine::Action::Window:
    case WindowCommandLine::Action::CheckDisplay:
        break;
    }

    std::unique_ptr<QApplication> app;
    {
        // The guard spans only the construction of QApplication, where the platform reaches the
        // display; leaving the block restores the previous message handler before the window is
        // built.
        const DisplayGuard guard;
        app = std::make_unique<QApplication>(argc, argv);
    }
    // CheckDisplay stops once the platform has started, naming the platform that was loaded.
    if (line.action == WindowCommandLine::Action::CheckDisplay) {
        std::fprintf(stdout, "tarnwick: the window can open (%s)\n", qPrintable(QApplication::platformName()));
        return 0;
    }
    QApplication::setApplicationName(QStringLiteral("Tarnwick"));

    Form1 window;
    window.StartUp();
    return app->exec();
}
