#pragma once

#include "app/settings_source.h"
#include "download/files_read.h"
#include "download/run_settings.h"

#include <functional>

// The window's controls as a run reads them: list positions, check-box
// states and field texts, read at the moment of use, turned into the run's
// terms. The window and the engine's tests (a window without widgets) read
// their settings through this one translation.
class WindowRunSettings : public RunSettings
{
public:
    // Which device "Com N" is (empty: none), and what a failure to open it
    // should add about which device that is.
    using DeviceLookup = std::function<QString(int portNumber)>;

    WindowRunSettings(SettingsSource &controls, DeviceLookup device, DeviceLookup explanation = {});

    // A grey box counts as ticked: the user asked for that file.
    bool fileWanted(MemoryKind memory) override;
    QString filePath(MemoryKind memory) override;
    // "Com N" for the list's position N - 1; looked up at each call, so an
    // adapter plugged in since the last run is found. A position below the
    // list names no port at all (Failure).
    SerialDevice device() override;
    // The list's rate; a position outside the list sets none, and the port
    // keeps the rate of its previous run.
    std::optional<int> baudRate() override;
    QString protocolField(ProtocolField field) override;
    // Files converted before the port opens (an ELF or S-record file): the
    // run sends these records. Any other file the run reads itself.
    FilesRead &filesRead() { return m_filesRead; }
    std::optional<QByteArray> fileRead(MemoryKind memory, const QString &path) override
    {
        return m_filesRead.find(memory, path);
    }

private:
    FilesRead m_filesRead;
    SettingsSource &m_controls;
    DeviceLookup m_device;
    DeviceLookup m_explanation;
};
