/*
 * Holds back Qt's messages while a guard lives, by installing a message handler that collects
 * them. A fatal message turns into one explanatory line on standard error and exit status 1. An
 * ordinary end restores the previous handler and prints the collected messages. The handler and
 * the list are file-level state, so only one guard can be live at a time.
 */
#include "ui/display_guard.h"

#include <QByteArray>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>

namespace {

QtMessageHandler previousHandler = nullptr;
QStringList reportedByPlatform;

void guardHandler(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtFatalMsg) {
        // Kept for the one line, not shown: they name plugins, not the cause.
        reportedByPlatform.append(message);
        return;
    }
    std::fputs(qPrintable(DisplayGuard::noDisplayLine(reportedByPlatform) + u'\n'), stderr);
    std::fflush(stderr);
    // _Exit ends the process at once, skipping Qt's abort and core dump but also the usual
    // flushing, which is why stderr is flushed by hand first.
    std::_Exit(1);
}

} // namespace

DisplayGuard::DisplayGuard()
{
    reportedByPlatform.clear();
    // The handler being replaced is kept so the destructor can put it back.
    previousHandler = qInstallMessageHandler(guardHandler);
}

DisplayGuard::~DisplayGuard()
{
    qInstallMessageHandler(previousHandler);
    // Warnings of a platform that did start are shown as they would have been.
    for (const QString &message : std::as_const(reportedByPlatform))
        std::fputs(qPrintable(message + u'\n'), stderr);
    reportedByPlatform.clear();
}

QString DisplayGuard::noDisplayLine(const QStringList &reported)
{
    const QString display = qEnvironmentVariable("DISPLAY");
    const QString wayland = qEnvironmentVariable("WAYLAND_DISPLAY");
    QString why;
    // With DISPLAY=:1 set and a server that does not answer, the line says "the display does not
    // answer (DISPLAY=:1)", followed by the first reported message that mentions "connect to
    // display".
    if (display.isEmpty() && wayland.isEmpty()) {
        why = QStringLiteral("no display (neither DISPLAY nor WAYLAND_DISPLAY is set)");
    } else {
        QStringList named;
        if (!display.isEmpty())
            named << QStringLiteral("DISPLAY=%1").arg(display);
        if (!wayland.isEmpty())
            named << QStringLiteral("WAYLAND_DISPLAY=%1").arg(wayland);
        why = QStringLiteral("the display does not answer (%1)").arg(named.join(QStringLiteral(", ")));
        for (const QString &message : reported) {
            if (message.contains(QLatin1String("connect to display"))) {
                why += QStringLiteral(": ") + message.trimmed();
                break;
            }
        }
    }
    return QStringLiteral("tarnwick: cannot open the window: %1; tarnwick-cli downloads without one").arg(why);
}
