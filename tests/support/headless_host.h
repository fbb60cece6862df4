#pragma once

#include "app/settings.h"
#include "app/settings_source.h"
#include "download/download_host.h"
#include "platform/event_wait.h"
#include "platform/prompt.h"
#include "ui/window_events.h"
#include "ui/window_run_settings.h"

#include <QStringList>
#include <functional>

// A download host without a window, for driving the engine directly. Keeps
// the settings as a record and reads the run's events as the window does,
// recording what the window would show, in order, as lines of a journal:
// "busy", "idle", "status: ...", "version: ...", "lines: ...", "linestext: ...",
// "timer3: on", "withdraw", "focus", "inform: ...", "warn: ...", "ask: ...".
class HeadlessHost : public SettingsSource, public WindowEvents, public DownloadHost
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
    // Which device each Com number is (empty: none).
    WindowRunSettings::DeviceLookup devices;
    // The settings as the window hands them to a run.
    WindowRunSettings runSettings{*this, [this](int number) { return devices ? devices(number) : QString(); }};

    // SettingsSource
    QString settingText(SettingRole role) override { return settings.text(role); }
    int settingNumber(SettingRole role) override { return settings.number(role); }

    // DownloadHost
    bool cancelRequested() override { return m_variables.CancelRequested != 0; }
    bool letEventsRun(int maxMs) override;
    QString caption() override { return windowCaption; }
    Prompt &prompt() override { return m_journaling; }

    // The statuses shown, in order, without repeats.
    QStringList statuses() const;

protected:
    // WindowEvents: into the journal.
    void enterBusy() override;
    void enterIdle() override;
    void setStatusText(const QString &text) override;
    void showVersionText(const QString &text) override;
    void showLinesText(const QString &text) override;
    void setLinesText(const QString &text) override;
    void setLinesRefresh(bool enabled) override;
    void withdrawEepromChoice() override;
    void focusApplicationBrowse() override;

private:
    // Puts each box into the journal ("inform: ...", "warn: ...", "ask: ...")
    // and lets the given prompt show it.
    class JournalingPrompt : public Prompt
    {
    public:
        JournalingPrompt(Prompt &inner, QStringList &journal) : m_inner(inner), m_journal(journal) {}

        bool show(const Box &box) override;

    private:
        Prompt &m_inner;
        QStringList &m_journal;
    };

    JournalingPrompt m_journaling;
    EventWait m_wait;
};
