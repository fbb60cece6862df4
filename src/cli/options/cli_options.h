#pragma once

#include "app/settings.h"
#include "cli/options/command_table.h"
#include "cli/options/serial_options.h"
#include "download/download_run.h"
#include "hex/serial_number_format.h"
#include "records/store_location.h"
#include "station/on_error.h"

#include <QDateTime>

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <optional>

// What the command line of tarnwick-cli asks for. Every setting of the window
// has an option; the ones given override the settings the run starts from
// (the defaults, or a settings file named by --settings).
struct CliOptions
{
    using OnError = ::OnError;

    std::optional<CliCommand> command;  // the command named; none in the flat form
    std::optional<CliCommand> helpTopic; // the command whose help --help or help COMMAND asks for

    QString settingsFile;               // empty: start from the defaults
    QString writeSettingsFile;          // --write-settings: write the settings here instead of a download
    std::optional<int> comPortNumber;   // --port N
    QString portDevice;                 // --port PATH: the device itself
                                        // (--port usb:... or serial:...: in serial.portSelector)
    std::optional<int> listedBaudRate;  // --baud RATE, one of the window's list (others: serial.customBaudRate)
    std::optional<QString> flashFile;   // absolute unless empty
    std::optional<QString> eepromFile;
    QList<QPair<SettingRole, QString>> protocolFields; // in the order given
    DownloadMode downloadMode = DownloadMode::Jump; // --wait: DownloadMode::Wait
    OnError onError = OnError::Ask;
    SerialOptions serial;               // the line itself: any rate, reset, adapter, --verbose
    bool listPorts = false;
    bool quiet = false;
    bool help = false;
    bool version = false;

    // For production stations and scripts.
    QStringList ports;                  // every --port value, in order; two or more: several boards at once
    bool onErrorGiven = false;          // --on-error was given
    bool json = false;                  // --json: one JSON object on standard output
    QString logFile;                    // --log: the same object appended as one line
    QString traceFile;                  // --trace: both directions of the line, time-stamped
    std::optional<double> timeoutSeconds; // --timeout: the run is cancelled when it passes
    bool quickEnd = true;               // the end-of-file wait ends at the end answer (--full-end-wait: false)
    std::optional<int> recordBytes;     // --record-bytes: the data records re-blocked to this size
    std::optional<quint32> flashAddress; // --flash-address: where a raw binary application file goes
    bool checkFiles = true;             // --no-check: send the files unchecked

    // The production line: the record store, each board's serial number
    // and the history.
    std::optional<StoreLocation> records;     // --records; otherwise the default store, when one is needed
    QString stationName;                      // --station-name; empty: the host name
    QString operatorName;                     // --operator
    struct SerialPlacement
    {
        MemoryKind memory = MemoryKind::Eeprom;
        quint32 address = 0;
    };
    std::optional<SerialPlacement> serialAt;  // --serial-at MEMORY:ADDRESS
    SerialNumberFormat serialFormat;          // --serial-format (u32le)
    std::optional<qint64> serialStart;        // --serial-start
    bool station = false;                     // --station: board after board at each port
    std::optional<int> stationCount;          // --station-count: boards per port, then the end
    std::optional<double> stationGapSeconds;  // --station-gap: a board has gone when its line is this quiet
    bool history = false;                     // --history
    std::optional<QDateTime> historySince;    // --since
    QString historyFirmware;                  // --firmware: a prefix of a file's SHA-256
    std::optional<qint64> historySerial;      // --serial

    // The serial monitor after the download, or instead of one.
    bool monitor = false;               // --monitor
    std::optional<int> monitorBaud;     // --monitor-baud: otherwise the download's rate
    bool monitorTimestamps = false;     // --monitor-timestamps

    // Every option given, in order, under its long name, with its value:
    // what several boards pass on to the download of each.
    struct Given
    {
        QString name;
        std::optional<QString> value;
    };
    QList<Given> givenOptions;

    // The settings a run uses: base with every option given applied. When a
    // file is named on the command line the boxes follow the command line:
    // the named files are ticked and the others cleared. The monitor command
    // clears both: it sends nothing, whatever a settings file ticks.
    Settings applyTo(Settings base) const;
};

struct CliParseResult
{
    CliOptions options;
    QString error; // one line; empty when the command line is sound
    bool unknownCommand = false; // the first word is neither an option nor a command
};

// arguments: as QCoreApplication::arguments(), the program first. A first
// argument that starts with a dash is the flat form, any other names a
// command.
CliParseResult parseCliArguments(const QStringList &arguments);
// The command form, "tarnwick-cli COMMAND [options]": each option must be
// one of the command's, and the command implies the flat form's option of
// it. Errors are worded for the command.
CliParseResult parseCommandArguments(const QStringList &arguments);

// The rate a run sets: a rate beyond the window's list, or the settings' own.
int baudRateOfRun(const CliOptions &options, const Settings &settings);

// A file name as the run uses it: a relative name is taken from the current
// folder, so that messages and records name the file completely.
QString absoluteName(const QString &name);
