/*
 * Forwards every DownloadObserver event of a run to two observers. Each override wraps the call in
 * a lambda and passes it to both, which calls the first observer and then the second, always in
 * that order.
 */
#pragma once

#include "download/download_observer.h"

// Hands every event of a run to two observers in turn: what the user sees
// and what is recorded.
class ObserverTee : public DownloadObserver
{
public:
    // Only references are held, so both observers must outlive the tee.
    ObserverTee(DownloadObserver &first, DownloadObserver &second) : m_first(first), m_second(second) {}

    void runStarted() override { both([](DownloadObserver &o) { o.runStarted(); }); }
    void statusChanged(StatusKind kind, const QString &text) override
    {
        both([&](DownloadObserver &o) { o.statusChanged(kind, text); });
    }
    void handshakeStarted() override { both([](DownloadObserver &o) { o.handshakeStarted(); }); }
    void versionKnown(const BootloaderVersion &version) override
    {
        both([&](DownloadObserver &o) { o.versionKnown(version); });
    }
    void eepromRefused(const BootloaderVersion &version) override
    {
        both([&](DownloadObserver &o) { o.eepromRefused(version); });
    }
    void fileCounted(const FileStart &file) override { both([&](DownloadObserver &o) { o.fileCounted(file); }); }
    void fileStarted(const FileStart &file) override { both([&](DownloadObserver &o) { o.fileStarted(file); }); }
    void linesDone(int done) override { both([&](DownloadObserver &o) { o.linesDone(done); }); }
    void lineAnswered(int lineNumber, int sends, LineAnswer answer) override
    {
        both([&](DownloadObserver &o) { o.lineAnswered(lineNumber, sends, answer); });
    }
    void questionAnswered(LineQuestion question, int lineNumber, bool goOn) override
    {
        both([&](DownloadObserver &o) { o.questionAnswered(question, lineNumber, goOn); });
    }
    void fileEnded(MemoryKind memory) override { both([&](DownloadObserver &o) { o.fileEnded(memory); }); }
    void runEnded(DownloadOutcome outcome, const QString &message) override
    {
        both([&](DownloadObserver &o) { o.runEnded(outcome, message); });
    }
    void fileChoiceWanted() override { both([](DownloadObserver &o) { o.fileChoiceWanted(); }); }

private:
    template<typename Event>
    void both(Event event)
    {
        event(m_first);
        event(m_second);
    }

    DownloadObserver &m_first;
    DownloadObserver &m_second;
};
