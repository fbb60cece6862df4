#pragma once

#include "download/download_observer.h"
#include "platform/failure.h"
#include "records/board_record.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

// The record of one run, built from the run's events: which bootloader
// answered, each file sent with its lines, resends and time, and how the run
// ended. --json prints it, --log appends it to a station's log.
class RunRecord : public DownloadObserver
{
public:
    // What the command line knows beside the events.
    struct Context
    {
        QString port;   // as asked for: "Com 3" or a device path
        QString device; // the device opened; empty when none was
        int baud = 0;
        int exitStatus = 0;
        QString outcome;       // one word, see outcomeWord()
        QString message;       // empty: the run's final message
        QString failureReason; // empty: none
        QString traceError;    // the --trace could not be written whole; empty: it was
        QString storeError;    // the record store did not take the board's record; empty: it did
        QDateTime started;     // when the run began (UTC)
        QString adapterSerial; // the USB adapter's serial number; empty: none known
        // The files the run is to send, in order, with the SHA-256 of each
        // one's bytes as read: a board that failed before a file was started
        // is still known by the firmware it was to get.
        struct PlannedFile
        {
            MemoryKind memory = MemoryKind::Flash;
            QString path;
            QString sha256;
        };
        QList<PlannedFile> plannedFiles;
        std::optional<qint64> serialNumber; // the board's own, when one was written into it
        QString station;       // with a record store: the station and its operator
        QString operatorName;
        // Waiting for the board (--wait): whether its bootloader announced
        // itself. nullopt: the board was not waited for.
        std::optional<bool> bootloaderAnnounced;
    };

    RunRecord() { m_since.start(); }

    void versionKnown(const BootloaderVersion &version) override;
    void fileStarted(const FileStart &file) override;
    void lineAnswered(int lineNumber, int sends, LineAnswer answer) override;
    void fileEnded(MemoryKind memory) override;
    void runEnded(DownloadOutcome outcome, const QString &message) override;

    std::optional<DownloadOutcome> outcome() const { return m_outcome; }
    QString message() const { return m_message; }

    QJsonObject toJson(const Context &context) const;
    // The same as a row of the record store.
    BoardRecord toBoardRecord(const Context &context) const;
    // Why a run that did not succeed failed, in one line: its message, or
    // else the last trouble a line met. Empty for a success.
    QString reason(const Context &context) const;

private:
    struct File
    {
        MemoryKind memory = MemoryKind::Flash;
        QString path;
        int lines = 0;
        int linesSent = 0;
        int resends = 0;
        qint64 startMs = 0;
        std::optional<qint64> endMs;
    };

    QElapsedTimer m_since;
    std::optional<BootloaderVersion> m_version;
    QList<File> m_files;
    std::optional<DownloadOutcome> m_outcome;
    QString m_message;
    std::optional<qint64> m_endMs;
    // The last line the bootloader did not take, as the reason of a run
    // that ends without a message of its own (stopped at a question).
    QString m_lastTrouble;
};

// The outcome of a board that was flashed but whose record the record store
// did not take.
inline constexpr char NotRecordedOutcome[] = "not_recorded";
// The outcome of a run that met a record store it could not use (before a
// board was flashed): no board was spent on it.
inline constexpr char StoreFailedOutcome[] = "records_error";

// The outcome of a run as one word for records: "success", "stopped", ...
// A device that failed while the files were being sent is "device_error",
// not a file's failure (cause: see exitCodeFor).
QString outcomeWord(DownloadOutcome outcome, Failure::Cause cause = Failure::Cause::Other);
