/*
 * Lowers an adapter's receive delay through SerialDeviceControl and records only what it changed.
 * m_lowLatencySet marks the flag it turned on, m_timerBefore the timer it replaced, and m_device
 * the path to write that timer back to. lower() comes first; then restore() undoes the record, or
 * forget() drops it when the device has gone.
 */
#include "platform/latency_tuning.h"

#include "platform/serial_device_control.h"

LatencyTuning::LatencyTuning(std::shared_ptr<SerialDeviceControl> control)
    : m_control(std::move(control))
{
}

void LatencyTuning::lower(int fd, const QString &device, const Notes &notes)
{
    m_device = device;
    // An empty optional means the driver reports no such flag; nothing is recorded then.
    if (const std::optional<bool> low = m_control->lowLatency(fd)) {
        if (*low) {
            notes(QStringLiteral("low latency was already on"));
        } else if (m_control->setLowLatency(fd, true)) {
            m_lowLatencySet = true;
            notes(QStringLiteral("low latency set"));
        } else {
            notes(QStringLiteral("the driver refused low latency"));
        }
    } else {
        notes(QStringLiteral("the driver has no low-latency setting"));
    }
    if (const std::optional<int> timer = m_control->latencyTimer(device)) {
        if (*timer <= 1) {
            notes(QStringLiteral("latency timer already %1 ms").arg(*timer));
        } else if (m_control->setLatencyTimer(device, 1)) {
            // Recorded only after the write succeeded: a 16 ms timer lowered to 1 ms gives back
            // 16, and a refused write leaves nothing to restore.
            m_timerBefore = *timer;
            notes(QStringLiteral("latency timer %1 ms lowered to 1 ms").arg(*timer));
        } else {
            notes(QStringLiteral("latency timer %1 ms, not writable: left as it is").arg(*timer));
        }
    }
}

void LatencyTuning::restore(int fd, const Notes &notes)
{
    if (m_lowLatencySet && fd >= 0) {
        m_control->setLowLatency(fd, false);
        notes(QStringLiteral("low latency given back"));
    }
    // Cleared even when fd is -1 and nothing was written, so the flag is never given back twice.
    m_lowLatencySet = false;
    if (m_timerBefore) {
        if (m_control->setLatencyTimer(m_device, *m_timerBefore))
            notes(QStringLiteral("latency timer given back: %1 ms").arg(*m_timerBefore));
        m_timerBefore.reset();
    }
}

void LatencyTuning::forget()
{
    m_lowLatencySet = false;
    m_timerBefore.reset();
}
