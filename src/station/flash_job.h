#pragma once

#include "app/settings.h"
#include "download/download_run.h"
#include "hex/serial_number_format.h"
#include "platform/port_identity.h"
#include "platform/reset_pulse.h"
#include "records/store_location.h"
#include "station/on_error.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

// The board a run talks to, as the user named it: a Com number (looked up
// in the settings folder's map when the port opens), a device path, or an
// adapter chosen by what it is (usb:VID:PID, serial:NUMBER).
struct PortChoice
{
    enum class Kind { ComNumber, Device, Selector };
    Kind kind = Kind::ComNumber;
    int comNumber = 1;
    QString device;                       // Device: its path
    std::optional<PortSelector> selector; // Selector
    // The name records and messages give the port when it is not the one
    // the choice makes ("Com 1 (/dev/ttyUSB0)", a station's pinned device);
    // empty: the choice's own.
    QString shownAs;
};

// The line beyond the settings' rate and framing: the rate as a number (a
// rate beyond the window's list included), the reset pulse after opening,
// and whether what is done to the device is told (--verbose).
struct LinePlan
{
    int baudRate = 57600;
    ResetPulse pulse;
    bool verbose = false;
};

// How the files are read before anything is sent.
struct FilePlan
{
    bool check = true;                   // refused when broken (--no-check: false)
    std::optional<int> recordBytes;      // re-blocked into records of this size
    std::optional<quint32> flashAddress; // where a raw binary application file goes
};

// One file as it was read, once, before any port was opened: every board
// sends these bytes, whatever becomes of the file meanwhile.
struct FileRead
{
    MemoryKind memory = MemoryKind::Flash;
    QString path;        // absolute
    QByteArray content;  // the records as they are sent (converted, re-blocked)
    QString sha256;      // of the bytes on the disk, before any conversion
};

// Where the run's outcome goes besides the messages.
struct OutputPlan
{
    bool json = false;  // the record as one JSON object on standard output
    bool quiet = false; // only failures on standard error
    QString logFile;    // the record appended as one line; empty: none
    QString traceFile;  // both directions of the line; empty: none
};

// The board's own serial number, from the record store's series.
struct SerialNumberPlan
{
    MemoryKind memory = MemoryKind::Eeprom;
    quint32 address = 0;
    SerialNumberFormat format;
    std::optional<qint64> start; // the series' first number, when it has none yet
};

// Where boards are recorded and as whose.
struct RecordPlan
{
    // nullopt: the default store, when one is needed.
    std::optional<StoreLocation> store;
    QString stationName; // empty: the host name
    QString operatorName;
};

// The serial monitor after the download, or instead of one.
struct MonitorPlan
{
    std::optional<int> baudRate; // otherwise the download's rate
    bool timestamps = false;
    bool alone = false; // instead of a download: no handshake, nothing sent
};

// One board's flash: everything its run needs, parsed and checked once.
// Handed whole to the code that runs it, in this process or, as one value,
// to a board's process of its own (job_codec.h).
struct FlashJob
{
    Settings settings; // the settings file (or the defaults) with every option applied
    PortChoice port;
    LinePlan line;
    DownloadMode mode = DownloadMode::Jump;
    OnError onError = OnError::Ask;
    FilePlan filePlan;
    QList<FileRead> files; // empty until read
    OutputPlan output;
    std::optional<double> timeoutSeconds;
    bool quickEnd = true; // the end-of-file wait ends at the end answer
    RecordPlan records;
    std::optional<SerialNumberPlan> serialNumber;
    std::optional<MonitorPlan> monitor;
};
