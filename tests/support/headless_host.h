#pragma once

#include "app/settings.h"
#include "app/settings_source.h"
#include "download/download_host.h"
#include "download/download_observer.h"
#include "platform/event_wait.h"
#include "platform/prompt.h"
#include "ui/download_variables.h"

#include <QStringList>
#include <functional>

// A download host without a window, for driving the engine directly. Keeps
// the settings as a record and shows the run's events as the window would,
// recording everything, in order, as lines of a journal: "busy", "idle",
// "status: ...", "version: ...", "lines: ...", "linestext: ...",
// "timer3: on", "withdraw", "focus", "inform: ...", "warn: ...", "ask: ...".
class HeadlessHost : public SettingsSource, public DownloadObserver, public DownloadHost
{
public:
    explicit HeadlessHost(Prompt &prompt);

    Settings settings;
    QString windowCaption = QStringLiteral("Tarnwick - V 2.0");
    QStringList journal;
    bool busy = false;
    QString status = QStringLiteral("Idle");
    QString versionText;
    bool versionVisible = false;
    QString linesText;
    bool linesVisible = false;
    bool linesTimerEnabled = false;
    // Called every time the run lets events run; tests use it to press Cancel
    // or change a field at a chosen moment.
    std::function<void()> onEvents;

    // The window's variables, kept from the events as the window keeps them.
    DownloadVariables &variables() { return m_variables; }

    // SettingsSource
    QString settingText(SettingRole role) override { return settings.text(role); }
    int settingNumber(SettingRole role) override { return settings.number(role); }

    // DownloadObserver
    void runStarted() override;
    void statusChanged(StatusKind kind, const QString &text) override;
    void handshakeStarted() override;
    void versionKnown(const BootloaderVersion &version) override;
    void eepromChoiceWithdrawn() override;
    void fileStarted(const FileStart &file) override;
    void linesRemaining(int countdown) override;
    void fileEnded(MemoryKind memory) override;
    void runEnded(DownloadOutcome outcome, const QString &message) override;
    void fileChoiceWanted() override;

    // DownloadHost
    bool cancelRequested() override { return m_variables.CancelRequested != 0; }
    void letEventsRun(int maxMs) override;
    QString caption() override { return windowCaption; }
    Prompt &prompt() override { return m_journaling; }

    // The statuses shown, in order, without repeats.
    QStringList statuses() const;

private:
    // Puts each box into the journal ("inform: ...", "warn: ...", "ask: ...")
    // and lets the given prompt show it.
    class JournalingPrompt : public Prompt
    {
    public:
        JournalingPrompt(Prompt &inner, QStringList &journal) : m_inner(inner), m_journal(journal) {}

    protected:
        bool show(const QString &title, const QString &text, Icon icon, Buttons buttons) override;

    private:
        Prompt &m_inner;
        QStringList &m_journal;
    };

    void showVersion(const QString &text);
    void setLinesTimer(bool enabled);

    JournalingPrompt m_journaling;
    DownloadVariables m_variables;
    EventWait m_wait;
};
