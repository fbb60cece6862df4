#pragma once

#include "app/settings.h"
#include "download/download_observer.h"
#include "platform/serial_device.h"

#include <QByteArray>
#include <QString>
#include <optional>

// The characters of the protocol that a run sends and listens for, each a
// field of text in the token notation (tokens.h).
enum class ProtocolField {
    StartDownloadSequence,
    BootloaderReady,
    JumpToBootloader,
    BootloaderActive,
    PageError,
    FileCompleteErrors,
    FileCompleteOk,
    ChecksumError,
    LineComplete,
    EepromWrite,
};

// What a run is told to do, in its own terms, read at the moment it needs
// each: a value changed during a run (a field the window leaves editable, a
// menu command) is seen where the run reads it next. Each front end
// translates its own vocabulary (the window's list positions and check
// boxes, the command line's options) into these.
class RunSettings
{
public:
    virtual ~RunSettings() = default;

    // Whether the user asked for this memory's file to be sent.
    virtual bool fileWanted(MemoryKind memory) = 0;
    // That file's path as it stands now.
    virtual QString filePath(MemoryKind memory) = 0;
    // What to send for that memory's file at that path when the front end
    // has read it already (the command line checks a file before the port
    // opens, and an ELF or S-record file is sent as the Intel HEX records it
    // was converted into): the run sends that copy, so that a file is read
    // from the disk once. Empty: the run reads the file when it opens it.
    virtual std::optional<QByteArray> fileRead(MemoryKind /*memory*/, const QString & /*path*/) { return std::nullopt; }
    // The device to open. Throws Failure when the choice names none that
    // could be looked for.
    virtual SerialDevice device() = 0;
    // The rate to open it at; empty: the port keeps the rate it has.
    virtual std::optional<int> baudRate() = 0;
    virtual QString protocolField(ProtocolField field) = 0;
};

// Where the sixteen settings keep each protocol field and each file's path.
SettingRole settingOf(ProtocolField field);
SettingRole fileSettingOf(MemoryKind memory);
