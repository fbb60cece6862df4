/*
 * Records what the run asks of its host instead of showing it: each call sets the public field a
 * test reads and appends a line to journal. Prompts pass through m_journaling, which journals each
 * box before handing it on, and waits go to m_wait after the test's onEvents hook has run.
 */
#include "headless_host.h"

HeadlessHost::HeadlessHost(Prompt &prompt)
    : m_journaling(prompt, journal)
{
}

void HeadlessHost::enterBusy()
{
    busy = true;
    status.clear();
    // Entering busy clears any earlier cancel request.
    m_variables.CancelRequested = 0;
    journal << QStringLiteral("busy");
}

void HeadlessHost::enterIdle()
{
    busy = false;
    linesVisible = false;
    status = QStringLiteral("Idle");
    linesText.clear();
    journal << QStringLiteral("idle");
}

void HeadlessHost::setStatusText(const QString &text)
{
    status = text;
    journal << QStringLiteral("status: ") + text;
}

void HeadlessHost::showVersionText(const QString &text)
{
    versionText = text;
    versionVisible = true;
    journal << QStringLiteral("version: ") + text;
}

void HeadlessHost::showLinesText(const QString &text)
{
    linesText = text;
    linesVisible = true;
    journal << QStringLiteral("lines: ") + text;
}

void HeadlessHost::setLinesText(const QString &text)
{
    linesText = text;
    journal << QStringLiteral("linestext: ") + text;
}

void HeadlessHost::setLinesRefresh(bool enabled)
{
    linesTimerEnabled = enabled;
    journal << (enabled ? QStringLiteral("timer3: on") : QStringLiteral("timer3: off"));
}

void HeadlessHost::withdrawEepromChoice()
{
    settings.eepromCheck = 0;
    journal << QStringLiteral("withdraw");
}

void HeadlessHost::focusApplicationBrowse()
{
    journal << QStringLiteral("focus");
}

bool HeadlessHost::letEventsRun(int maxMs)
{
    if (onEvents)
        onEvents();
    return m_wait.letEventsRun(maxMs);
}

QStringList HeadlessHost::statuses() const
{
    QStringList result;
    for (const QString &entry : journal) {
        // Keeps the text after the eight characters of "status: " and skips a repeat of the one
        // just kept, so statuses A, A, B, A give A, B, A.
        if (entry.startsWith(QStringLiteral("status: ")) && (result.isEmpty() || result.last() != entry.mid(8)))
            result << entry.mid(8);
    }
    return result;
}

bool HeadlessHost::JournalingPrompt::show(const Box &box)
{
    // A yes/no box journals as ask whatever its icon; otherwise the exclamation icon gives warn
    // and any other inform.
    const QString kind = box.buttons == Buttons::YesNo    ? QStringLiteral("ask: ")
                       : box.icon == Icon::Exclamation ? QStringLiteral("warn: ")
                                                         : QStringLiteral("inform: ");
    m_journal << kind + box.text;
    // The whole box goes on, its detail included.
    return m_inner.show(box);
}
