#pragma once

#include "station/board_events.h"
#include "download/download_observer.h"

#include <QElapsedTimer>

// The download of one board of a station, as the station sees it: state and
// progress as JSON Lines (board_events.h) on the pipe the station named in
// the environment. Without that pipe (any other run) it does nothing.
class BoardReport : public DownloadObserver
{
public:
    // The pipe the environment names, when it names one that is open.
    BoardReport();

    bool active() const { return m_fd >= 0; }
    // A line that must stay in view: a failure, a question's answer.
    void keepLine(const QString &text);

    void statusChanged(StatusKind kind, const QString &text) override;
    void fileStarted(const FileStart &file) override;
    void linesDone(int done) override;
    void fileEnded(MemoryKind memory) override;
    void runEnded(DownloadOutcome outcome, const QString &message) override;

private:
    void send(const BoardEvent &event);
    void sendProgress(bool complete);

    int m_fd = -1;
    int m_lines = 0;
    int m_linesDone = 0;
    bool m_sending = false;
    QElapsedTimer m_sendingSince;
    QElapsedTimer m_lastProgress;
};
