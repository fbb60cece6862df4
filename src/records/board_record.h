#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// One firmware file as a board got it.
struct FileRecord
{
    QString memory;  // "flash" or "eeprom"
    QString path;
    QString sha256;  // of the file's bytes as read, in lower-case hex
    int lines = 0;
    int linesSent = 0;
    int resends = 0;
};

// One board flashed (or not) on a station: the row the history is made of.
struct BoardRecord
{
    QDateTime time;  // UTC
    QString station;
    QString operatorName;
    QString programVersion;
    QString port;
    QString device;
    QString adapterSerial;
    QString bootloaderText;     // as the bootloader reported it
    QString bootloaderVersion;  // as read from it ("1.3")
    QList<FileRecord> files;
    QString outcome;            // "success", "interrupted", ...
    QString reason;             // what went wrong, as the run said it; empty on success
    int exitStatus = 0;
    std::optional<qint64> serialNumber;
    double seconds = 0;

    // The firmware a board got: the SHA-256 of its flash file, or of its
    // EEPROM file when it got only that.
    QString firmware() const;
};

// Which boards the history shows.
struct HistoryFilter
{
    std::optional<QDateTime> since;
    QString firmwarePrefix;  // of a file's SHA-256, in hex
    std::optional<qint64> serialNumber;
};
