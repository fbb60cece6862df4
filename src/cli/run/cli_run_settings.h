#pragma once

#include "app/settings.h"
#include "download/files_read.h"
#include "download/run_settings.h"

#include <QHash>
#include <functional>

// The command line's settings as a run reads them: the files and protocol
// fields of the record that the settings file and the options made, the
// device as the user named it, and the rate as a number.
class CliRunSettings : public RunSettings
{
public:
    // Asked when the run opens the port: a Com number is looked up then.
    using DeviceChoice = std::function<SerialDevice()>;

    // baudRate 0: none set (a settings file's position outside the list);
    // the port keeps the rate it starts with.
    CliRunSettings(const Settings &record, DeviceChoice device, int baudRate);

    bool fileWanted(MemoryKind memory) override;
    QString filePath(MemoryKind memory) override;
    SerialDevice device() override { return m_device(); }
    std::optional<int> baudRate() override;
    QString protocolField(ProtocolField field) override;

    // The files read (checked, converted) before the port opens: the run
    // sends these copies.
    FilesRead &filesRead() { return m_filesRead; }
    std::optional<QByteArray> fileRead(MemoryKind memory, const QString &path) override
    {
        return m_filesRead.find(memory, path);
    }

private:
    Settings m_record;
    DeviceChoice m_device;
    int m_baudRate;
    FilesRead m_filesRead;
};
