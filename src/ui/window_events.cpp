#include "ui/window_events.h"

#include "download/download_texts.h"
#include "download/tokens.h"
#include "platform/failure.h"
#include "platform/int16.h"

#include <limits>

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

void WindowEvents::eepromRefused(const BootloaderVersion &)
{
    withdrawEepromChoice();
}

void WindowEvents::fileCounted(const FileStart &file)
{
    try {
        checkedInt16(file.lines);
    } catch (const Failure &overflow) {
        // The count alone would not say which file or why it matters.
        throw Failure(Failure::Cause::File, QStringLiteral("%1: more than %2 lines, more than a download can count (%3)")
                                                .arg(file.path)
                                                .arg(std::numeric_limits<qint16>::max())
                                                .arg(overflow.reason()));
    }
}

// The label counts down from one less than the file's lines, empty lines
// included, by one for each line sent: it ends at -1 after a file whose last
// line is not empty.
void WindowEvents::fileStarted(const FileStart &file)
{
    m_variables.DownloadPlan = file.memory == MemoryKind::Eeprom ? 1 : 2;
    m_variables.LinesTotal = sub16(checkedInt16(file.lines), 1);
    m_variables.LinesRemaining = m_variables.LinesTotal;
    showLinesText(QString::number(m_variables.LinesTotal));
    m_refreshing = true;
    setLinesRefresh(true);
}

void WindowEvents::linesDone(int done)
{
    // Shown by the refresh once a second: a label redrawn per line would cost
    // more than the line.
    m_variables.LinesRemaining = sub16(m_variables.LinesTotal, checkedInt16(done));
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
