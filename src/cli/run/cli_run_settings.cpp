/*
 * Answers the run's questions from a copied settings record, a device callback and a fixed rate.
 */
#include "cli/run/cli_run_settings.h"

CliRunSettings::CliRunSettings(const Settings &record, DeviceChoice device, int baudRate)
    : m_record(record)
    , m_device(std::move(device))
    , m_baudRate(baudRate)
{
}

bool CliRunSettings::fileWanted(MemoryKind memory)
{
    // Any nonzero check value counts as wanted.
    return (memory == MemoryKind::Flash ? m_record.flashCheck : m_record.eepromCheck) != 0;
}

QString CliRunSettings::filePath(MemoryKind memory)
{
    return m_record.text(fileSettingOf(memory));
}

std::optional<int> CliRunSettings::baudRate()
{
    // A rate of 0 or below means none set.
    return m_baudRate > 0 ? std::optional<int>(m_baudRate) : std::nullopt;
}

QString CliRunSettings::protocolField(ProtocolField field)
{
    return m_record.text(settingOf(field));
}
