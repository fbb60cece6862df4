/*
 * Maps each protocol field, and each memory's file, to the settings role that stores it, so a run
 * can look its field names up in the shared settings.
 */
#include "download/run_settings.h"

SettingRole settingOf(ProtocolField field)
{
    switch (field) {
    case ProtocolField::StartDownloadSequence: return SettingRole::StartDownloadSequence;
    case ProtocolField::BootloaderReady: return SettingRole::BootloaderReadyChar;
    case ProtocolField::JumpToBootloader: return SettingRole::JumpToBootloaderCommand;
    case ProtocolField::BootloaderActive: return SettingRole::BootloaderActiveChar;
    case ProtocolField::PageError: return SettingRole::PageErrorChar;
    case ProtocolField::FileCompleteErrors: return SettingRole::FileCompleteErrorsChar;
    case ProtocolField::FileCompleteOk: return SettingRole::FileCompleteOkChar;
    case ProtocolField::ChecksumError: return SettingRole::ChecksumErrorChar;
    case ProtocolField::LineComplete: return SettingRole::LineCompleteChar;
    case ProtocolField::EepromWrite: return SettingRole::EepromWriteChar;
    }
    // Every listed field returns above; only a value outside the enum gets here.
    Q_UNREACHABLE();
}

SettingRole fileSettingOf(MemoryKind memory)
{
    // Every memory other than Flash maps to the EEPROM file's role.
    return memory == MemoryKind::Flash ? SettingRole::ApplicationFile : SettingRole::EepromFile;
}
