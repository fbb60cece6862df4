#pragma once

#include "download/download_observer.h"
#include "ui/download_variables.h"

#include <QString>

// How the main window shows a run's events: the status line, the version
// label, the lines-remaining label with its once-a-second refresh, the busy
// and idle states, and its window-level variables. The controls themselves
// are the subclass's; the engine's tests drive this same reading of the
// events through a window without widgets.
class WindowEvents : public DownloadObserver
{
public:
    DownloadVariables &variables() { return m_variables; }

    void runStarted() override;
    void statusChanged(StatusKind kind, const QString &text) override;
    void handshakeStarted() override;
    void versionKnown(const BootloaderVersion &version) override;
    void eepromRefused(const BootloaderVersion &version) override;
    // The window counts lines in 16 bits: a longer file is refused.
    void fileCounted(const FileStart &file) override;
    void fileStarted(const FileStart &file) override;
    void linesDone(int done) override;
    void fileEnded(MemoryKind memory) override;
    void runEnded(DownloadOutcome outcome, const QString &message) override;
    void fileChoiceWanted() override;

protected:
    // Must clear CancelRequested and make a second download impossible.
    virtual void enterBusy() = 0;
    // Back to rest, status "Idle"; the lines-remaining label hidden and empty.
    virtual void enterIdle() = 0;
    virtual void setStatusText(const QString &text) = 0;
    virtual void showVersionText(const QString &text) = 0;   // the version label: caption, made visible
    virtual void showLinesText(const QString &text) = 0;     // the lines-remaining label: caption, made visible
    virtual void setLinesText(const QString &text) = 0;      // the lines-remaining label: caption only
    virtual void setLinesRefresh(bool enabled) = 0;          // Timer3
    // The EEPROM file field, check box (now cleared) and Browse button are
    // withdrawn until idle.
    virtual void withdrawEepromChoice() = 0;
    virtual void focusApplicationBrowse() = 0;

    DownloadVariables m_variables;

private:
    bool m_refreshing = false;
};
