#include "headless_host.h"

#include "download/download_texts.h"
#include "download/tokens.h"

HeadlessHost::HeadlessHost(Prompt &prompt)
    : m_journaling(prompt, journal)
{
}

void HeadlessHost::runStarted()
{
    busy = true;
    status.clear();
    m_variables.CancelRequested = 0;
    journal << QStringLiteral("busy");
}

void HeadlessHost::statusChanged(StatusKind, const QString &text)
{
    status = text;
    journal << QStringLiteral("status: ") + text;
}

void HeadlessHost::showVersion(const QString &text)
{
    versionText = text;
    versionVisible = true;
    journal << QStringLiteral("version: ") + text;
}

void HeadlessHost::handshakeStarted()
{
    showVersion(DownloadTexts::VersionLabel);
}

void HeadlessHost::versionKnown(const BootloaderVersion &version)
{
    if (version.takesEeprom())
        showVersion(DownloadTexts::VersionLabel + formatVersionNumber(version.number));
}

void HeadlessHost::setLinesTimer(bool enabled)
{
    linesTimerEnabled = enabled;
    journal << (enabled ? QStringLiteral("timer3: on") : QStringLiteral("timer3: off"));
}

void HeadlessHost::fileStarted(const FileStart &file)
{
    m_variables.DownloadPlan = file.memory == MemoryKind::Eeprom ? 1 : 2;
    m_variables.LinesTotal = qint16(file.countdown);
    m_variables.LinesRemaining = qint16(file.countdown);
    linesText = QString::number(file.countdown);
    linesVisible = true;
    journal << QStringLiteral("lines: ") + linesText;
    setLinesTimer(true);
}

void HeadlessHost::linesRemaining(int countdown)
{
    m_variables.LinesRemaining = qint16(countdown);
}

void HeadlessHost::fileEnded(MemoryKind)
{
    linesText = QStringLiteral("0");
    journal << QStringLiteral("linestext: 0");
    setLinesTimer(false);
}

void HeadlessHost::runEnded(DownloadOutcome, const QString &)
{
    if (linesTimerEnabled)
        setLinesTimer(false);
    busy = false;
    linesVisible = false;
    status = QStringLiteral("Idle");
    linesText.clear();
    journal << QStringLiteral("idle");
}

void HeadlessHost::eepromChoiceWithdrawn()
{
    settings.eepromCheck = 0;
    journal << QStringLiteral("withdraw");
}

void HeadlessHost::fileChoiceWanted()
{
    journal << QStringLiteral("focus");
}

void HeadlessHost::letEventsRun(int maxMs)
{
    if (onEvents)
        onEvents();
    m_wait.letEventsRun(maxMs);
}

QStringList HeadlessHost::statuses() const
{
    QStringList result;
    for (const QString &entry : journal) {
        if (entry.startsWith(QStringLiteral("status: ")) && (result.isEmpty() || result.last() != entry.mid(8)))
            result << entry.mid(8);
    }
    return result;
}

bool HeadlessHost::JournalingPrompt::show(const QString &title, const QString &text, Icon icon, Buttons buttons)
{
    if (buttons == Buttons::YesNo) {
        m_journal << QStringLiteral("ask: ") + text;
        return m_inner.ask(title, text);
    }
    if (icon == Icon::Exclamation) {
        m_journal << QStringLiteral("warn: ") + text;
        m_inner.warn(title, text);
    } else {
        m_journal << QStringLiteral("inform: ") + text;
        m_inner.inform(title, text);
    }
    return true;
}
