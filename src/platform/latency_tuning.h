#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>

class SerialDeviceControl;

// An adapter holds received bytes back for its latency timer (16 ms on FTDI
// chips) before it sends them on over USB; with one answer awaited per line
// that is most of a download's time. The driver's low-latency flag and a timer
// of 1 ms hand each answer on at once. What lower() changed, restore() gives
// back; each step is told in words.
class LatencyTuning
{
public:
    using Notes = std::function<void(const QString &note)>;

    explicit LatencyTuning(std::shared_ptr<SerialDeviceControl> control);

    // fd: the open device; device: its path with links resolved.
    void lower(int fd, const QString &device, const Notes &notes);
    // Gives back what lower changed; failures are of no consequence. fd may
    // be -1 when the device has gone: only the timer is given back then.
    void restore(int fd, const Notes &notes);
    // The device has gone with what was changed on it: nothing to give back.
    void forget();

private:
    std::shared_ptr<SerialDeviceControl> m_control;
    QString m_device;
    bool m_lowLatencySet = false;
    std::optional<int> m_timerBefore;
};
