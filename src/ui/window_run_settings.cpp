/*
 * Answers a run's questions from the window's controls at the moment each is asked: check-box
 * states pick the wanted files, field texts give paths and protocol fields, and list positions
 * become a port number and a baud rate.
 */
#include "ui/window_run_settings.h"

#include "platform/int16.h"
#include "platform/port_map.h"

WindowRunSettings::WindowRunSettings(SettingsSource &controls, DeviceLookup device, DeviceLookup explanation)
    : m_controls(controls)
    , m_device(std::move(device))
    , m_explanation(std::move(explanation))
{
}

bool WindowRunSettings::fileWanted(MemoryKind memory)
{
    const SettingRole box = memory == MemoryKind::Flash ? SettingRole::FlashCheck : SettingRole::EepromCheck;
    return m_controls.settingNumber(box) != 0;
}

QString WindowRunSettings::filePath(MemoryKind memory)
{
    return m_controls.settingText(fileSettingOf(memory));
}

SerialDevice WindowRunSettings::device()
{
    // The window's port numbers are 16-bit, one above the list position.
    return comPortDevice(add16(checkedInt16(m_controls.settingNumber(SettingRole::ComPortIndex)), 1), m_device,
                         m_explanation);
}

std::optional<int> WindowRunSettings::baudRate()
{
    const int position = m_controls.settingNumber(SettingRole::BaudRateIndex);
    // Covers -1, the list with no entry, as well as a position past the table, so baudRateEntry
    // only ever sees 0 to BaudRateCount - 1.
    if (position < 0 || position >= BaudRateCount)
        return std::nullopt;
    return baudRateEntry(position);
}

QString WindowRunSettings::protocolField(ProtocolField field)
{
    return m_controls.settingText(settingOf(field));
}
