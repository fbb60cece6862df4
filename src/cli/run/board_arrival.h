#pragma once

#include "download/download_observer.h"

#include <functional>
#include <utility>

// Tells once that the board waited for is there: its bootloader has announced
// itself and the run asks it whether it is ready (wait mode). Nothing of the
// files has gone yet, so whatever the board's copy of them needs (its serial
// number) can still be written into it.
class BoardArrival : public DownloadObserver
{
public:
    explicit BoardArrival(std::function<void()> arrived) : m_arrived(std::move(arrived)) {}

    void statusChanged(StatusKind kind, const QString & /*text*/) override
    {
        if (kind == StatusKind::RequestingReady && m_arrived)
            std::exchange(m_arrived, {})();
    }

private:
    std::function<void()> m_arrived;
};
