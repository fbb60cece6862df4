#pragma once

#include "download/download_host.h"
#include "support/scripted_prompt.h"

#include <QList>
#include <chrono>
#include <functional>
#include <thread>

// A host of the run's wait with no timers and no event loop of its own: it
// either returns at once or sleeps the bound it is given, and records the
// bounds. Its passes say they served an event as scripted, then that they
// found nothing.
class BareHost : public DownloadHost
{
public:
    bool sleeps = true;
    bool cancel = false;
    QList<int> bounds;
    QList<bool> served;
    std::function<void()> onCall;

    bool cancelRequested() override { return cancel; }
    bool letEventsRun(int maxMs) override
    {
        bounds << maxMs;
        if (onCall)
            onCall();
        if (sleeps)
            std::this_thread::sleep_for(std::chrono::milliseconds(maxMs));
        return !served.isEmpty() && served.takeFirst();
    }
    QString caption() override { return QStringLiteral("Tarnwick"); }
    Prompt &prompt() override { return m_prompt; }

private:
    ScriptedPrompt m_prompt;
};
