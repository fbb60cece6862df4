#include "cli/monitor/serial_monitor.h"

#include "cli/console/console_output.h"
#include "cli/monitor/line_stamps.h"
#include "platform/serial_port.h"
#include "platform/event_wait.h"
#include "platform/failure.h"
#include "platform/terminal_keys.h"
#include "platform/write_bound.h"

#include <QTime>
#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace {

// The longest sleep between two looks at the cancel request and the port,
// should an event not wake the loop: a device gone without a word is noticed
// within it.
constexpr int LongestSleepMs = 250;

QString quitHint(const MonitorChoices &choices, bool keysRead)
{
    const QString rate = choices.baudRate > 0 ? QStringLiteral(" at %1 baud").arg(choices.baudRate) : QString();
    return QStringLiteral("tarnwick-cli: monitoring %1%2; %3")
        .arg(choices.portName, rate,
             keysRead ? QStringLiteral("keys typed go to the target, Ctrl-] or Ctrl-C quits")
                      : QStringLiteral("Ctrl-C quits"));
}

} // namespace

MonitorResult runSerialMonitor(SerialPort &port, ConsoleOutput &console, const std::function<bool()> &cancelRequested,
                               const MonitorChoices &choices)
{
    LineStamps stamps;
    EventWait wait;
    TerminalKeys keys;
    try {
        LineSettings line = port.settings();
        line.handshaking = LineSettings::Handshaking::None;
        if (choices.baudRate > 0)
            line.baudRate = choices.baudRate;
        port.setSettings(line);
        const bool keysRead = keys.start();
        if (!choices.quiet)
            console.error(quitHint(choices, keysRead));
        for (;;) {
            if (cancelRequested())
                return {MonitorEnd::Cancelled, {}};
            const QByteArray received = port.read();
            if (!received.isEmpty()) {
                const QByteArray shown = choices.timestamps ? stamps.stamped(received, QTime::currentTime()) : received;
                // Written straight away, not buffered. A reader that has gone
                // (a pipe into head) ends the monitor, which would otherwise
                // listen for nobody; a slow one loses nothing.
                int error = 0;
                if (WriteBound::writeAll(STDOUT_FILENO, shown.constData(), shown.size(), &error) < shown.size()
                    && error == EPIPE)
                    return {MonitorEnd::OutputGone, {}};
            }
            const QByteArray typed = keys.take();
            const auto quit = std::find_if(typed.begin(), typed.end(),
                                           [](char key) { return key == QuitKey || key == InterruptKey; });
            const QByteArray sent = typed.left(quit - typed.begin());
            if (!sent.isEmpty())
                port.write(sent);
            if (quit != typed.end())
                return {MonitorEnd::Quit, {}};
            if (received.isEmpty() && typed.isEmpty())
                wait.letEventsRun(LongestSleepMs);
        }
    } catch (const Failure &failure) {
        return {MonitorEnd::PortLost, failure.reason()};
    }
}
