#include "ui/window_events.h"

#include "download/download_texts.h"
#include "download/tokens.h"

void WindowEvents::runStarted()
{
    enterBusy();
}

void WindowEvents::statusChanged(StatusKind, const QString &text)
{
    setStatusText(text);
}

void WindowEvents::handshakeStarted()
{
    showVersionText(DownloadTexts::VersionLabel);
}

void WindowEvents::versionKnown(const BootloaderVersion &version)
{
    // Only a bootloader that can take EEPROM has its number shown; an older
    // one leaves the label without a number.
    if (version.takesEeprom())
        showVersionText(DownloadTexts::VersionLabel + formatVersionNumber(version.number));
}

void WindowEvents::eepromChoiceWithdrawn()
{
    withdrawEepromChoice();
}

void WindowEvents::fileStarted(const FileStart &file)
{
    m_variables.DownloadPlan = file.memory == MemoryKind::Eeprom ? 1 : 2;
    m_variables.LinesTotal = qint16(file.countdown);
    m_variables.LinesRemaining = qint16(file.countdown);
    showLinesText(QString::number(file.countdown));
    m_refreshing = true;
    setLinesRefresh(true);
}

void WindowEvents::linesRemaining(int countdown)
{
    // Shown by the refresh once a second: a label redrawn per line would cost
    // more than the line.
    m_variables.LinesRemaining = qint16(countdown);
}

void WindowEvents::fileEnded(MemoryKind)
{
    setLinesText(QStringLiteral("0"));
    m_refreshing = false;
    setLinesRefresh(false);
}

void WindowEvents::runEnded(DownloadOutcome, const QString &)
{
    // A file left by Cancel, a No or a failure would leave the refresh
    // running, writing a stale count into the label at rest.
    if (m_refreshing) {
        m_refreshing = false;
        setLinesRefresh(false);
    }
    enterIdle();
}

void WindowEvents::fileChoiceWanted()
{
    focusApplicationBrowse();
}
