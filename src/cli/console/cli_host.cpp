#include "cli/console/cli_host.h"

#include "app/app_info.h"
#include "cli/console/console_output.h"
#include "download/download_texts.h"
#include "download/tokens.h"

namespace {

// A bar redrawn in place can follow the lines closely; plain lines are
// rationed by PlainProgressSchedule.
constexpr int TerminalRedrawMs = 200;
constexpr int PlainRedrawMs = 1000;

} // namespace

CliHost::CliHost(ConsoleOutput &console, Prompt &prompt, std::function<bool()> cancelRequested)
    : m_console(console)
    , m_prompt(prompt)
    , m_cancelRequested(std::move(cancelRequested))
{
    m_runClock.start();
    m_redraw.setInterval(console.errorIsTerminal() ? TerminalRedrawMs : PlainRedrawMs);
    QObject::connect(&m_redraw, &QTimer::timeout, [this] { drawProgress(false); });
}

bool CliHost::cancelRequested()
{
    // Ctrl-C is the Cancel button; a Ctrl-C that came before the run started
    // stops it too.
    if (!m_cancelRequested())
        return false;
    if (!m_cancelNoted) {
        m_cancelNoted = true;
        m_console.error(QStringLiteral("tarnwick-cli: stopping before the next line; "
                                       "press Ctrl-C again to quit at once"));
    }
    return true;
}

QString CliHost::caption()
{
    return AppInfo::captionWithVersion(AppInfo::title());
}

void CliHost::statusChanged(StatusKind, const QString &text)
{
    if (text == m_status)
        return;
    m_status = text;
    for (const QString &line : m_repeats.add(text, m_runClock.elapsed()))
        m_console.note(line);
}

void CliHost::noteRepeats()
{
    for (const QString &line : m_repeats.flush())
        m_console.note(line);
}

void CliHost::versionKnown(const BootloaderVersion &version)
{
    // As the window: a number only from a bootloader that can take EEPROM.
    if (version.takesEeprom())
        m_console.note(DownloadTexts::VersionLabel + formatVersionNumber(version.number));
}

void CliHost::fileStarted(const FileStart &file)
{
    noteRepeats();
    m_sending = true;
    m_fileLabel = memoryLabel(file.memory);
    m_lines = file.lines;
    m_linesDone = 0;
    m_plainSchedule = PlainProgressSchedule();
    m_sendingSince.start();
    drawProgress(false);
    m_redraw.start();
}

void CliHost::fileEnded(MemoryKind)
{
    // The bar shows the file complete.
    m_redraw.stop();
    if (!m_sending)
        return;
    drawProgress(true);
    m_sending = false;
}

void CliHost::drawProgress(bool final)
{
    if (!m_sending)
        return;
    ProgressFigures figures = progressOfFile(m_lines, m_linesDone, m_sendingSince.elapsed());
    if (final)
        figures.done = figures.total;
    // On a terminal the bar fits its width, so that it is redrawn in place
    // rather than wrapped onto a line of its own each time.
    if (m_console.errorIsTerminal())
        m_console.progress(fitProgress(m_fileLabel, figures, m_console.errorColumns()), final);
    else if (m_plainSchedule.due(figures, final))
        m_console.progress(formatProgress(m_fileLabel, figures), final);
}

void CliHost::runEnded(DownloadOutcome, const QString &)
{
    noteRepeats();
    m_redraw.stop();
    m_sending = false;
    m_console.endProgress();
    m_status = QStringLiteral("Idle");
}

