#pragma once

#include "cli/console/progress_meter.h"
#include "cli/console/status_repeats.h"
#include "download/download_host.h"
#include "download/download_observer.h"
#include "platform/event_wait.h"

#include <QElapsedTimer>
#include <QTimer>
#include <functional>

class ConsoleOutput;

// The command line as the host of a download: the run's events become status
// lines and a progress bar on standard error, and Ctrl-C is the Cancel button.
class CliHost : public DownloadObserver, public DownloadHost
{
public:
    // cancelRequested: true once the user has asked to stop (Ctrl-C).
    CliHost(ConsoleOutput &console, Prompt &prompt, std::function<bool()> cancelRequested);

    // DownloadObserver
    void statusChanged(StatusKind kind, const QString &text) override;
    void versionKnown(const BootloaderVersion &version) override;
    void fileStarted(const FileStart &file) override;
    void linesDone(int done) override { m_linesDone = done; }
    void fileEnded(MemoryKind memory) override;
    void runEnded(DownloadOutcome outcome, const QString &message) override;

    // DownloadHost
    bool cancelRequested() override;
    bool letEventsRun(int maxMs) override { return m_wait.letEventsRun(maxMs); }
    QString caption() override;
    Prompt &prompt() override { return m_prompt; }

private:
    void drawProgress(bool final);
    void noteRepeats();

    ConsoleOutput &m_console;
    Prompt &m_prompt;
    std::function<bool()> m_cancelRequested;
    bool m_cancelNoted = false;
    EventWait m_wait;
    QTimer m_redraw; // the progress bar, while a file is sent
    QString m_status;
    StatusRepeats m_repeats;
    QElapsedTimer m_runClock;
    bool m_sending = false;
    QString m_fileLabel;
    int m_lines = 0;
    int m_linesDone = 0;
    QElapsedTimer m_sendingSince;
    PlainProgressSchedule m_plainSchedule;
};
