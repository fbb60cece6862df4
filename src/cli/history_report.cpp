/*
 * Prints the boards that the record store holds for a query, either as text lines or as one JSON
 * object. showHistory opens the store, fetches the filtered boards and summarizes their yield. It
 * then prints either one line per board followed by the counts, or the JSON built by boardJson and
 * the summary rows. Any store failure ends the run before anything is printed.
 */
#include "cli/history_report.h"

#include "cli/options/command_jobs.h"
#include "cli/console/console_output.h"
#include "cli/console/decimal_text.h"
#include "station/exit_codes.h"
#include "platform/failure.h"
#include "records/record_store.h"
#include "records/yield_summary.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QString Name = QStringLiteral("tarnwick-cli: ");

// A firmware's hash as people read it: its first 12 digits.
QString shortHash(const QString &sha256)
{
    // A record without a hash shows "-" instead.
    return sha256.isEmpty() ? QStringLiteral("-") : sha256.left(12);
}

// "<time>  <station>  <operator>  <port>  <number>  PASS|FAIL  <firmware>
// <seconds> s  [<outcome>: <reason>]": who flashed the board follows where.
QString boardLine(const BoardRecord &board)
{
    const QString operatorName = board.operatorName.isEmpty() ? QStringLiteral("-") : board.operatorName;
    // Nine fields joined by two blanks. A passing board leaves the last field empty, and trimmed()
    // removes the trailing blanks this leaves.
    return QStringLiteral("%1  %2  %3  %4  %5  %6  %7  %8 s  %9")
        .arg(board.time.toString(Qt::ISODate), board.station, operatorName, board.port,
             board.serialNumber ? QString::number(*board.serialNumber) : QStringLiteral("-"),
             board.outcome == QLatin1String("success") ? QStringLiteral("PASS") : QStringLiteral("FAIL"),
             shortHash(board.firmware()), QString::number(board.seconds, 'f', 1),
             board.outcome == QLatin1String("success") ? QString() : board.outcome + QStringLiteral(": ") + board.reason)
        .trimmed();
}

QJsonObject boardJson(const BoardRecord &board)
{
    QJsonArray files;
    for (const FileRecord &file : board.files) {
        files.append(QJsonObject{{"kind", file.memory}, {"path", file.path}, {"sha256", file.sha256},
                                 {"lines", file.lines}, {"lines_sent", file.linesSent}, {"resends", file.resends}});
    }
    // Each board in full, with snake_case keys; a board without a serial number gets null for it.
    return QJsonObject{{"time_stamp", board.time.toString(Qt::ISODateWithMs)},
                       {"station", board.station},
                       {"operator", board.operatorName},
                       {"version", board.programVersion},
                       {"port", board.port},
                       {"device", board.device},
                       {"adapter_serial", board.adapterSerial},
                       {"bootloader_version_text", board.bootloaderText},
                       {"bootloader_version", board.bootloaderVersion},
                       {"files", files},
                       {"outcome", board.outcome},
                       {"reason", board.reason},
                       {"exit_status", board.exitStatus},
                       {"serial_number", board.serialNumber ? QJsonValue(*board.serialNumber) : QJsonValue()},
                       {"seconds", board.seconds}};
}

} // namespace

int showHistory(const HistoryQuery &query)
{
    ConsoleOutput console(query.quiet);
    QList<BoardRecord> boards;
    try {
        // Without --store the default location is used. A failure to open or read the store ends
        // the run with a file error.
        RecordStore store(query.store.value_or(defaultStoreLocation()));
        store.open();
        boards = store.boards(query.filter);
    } catch (const Failure &failure) {
        console.error(Name + failure.reason());
        return ExitCode::FileError;
    }
    // The summary is made from the same filtered boards, so the yield counts only the boards
    // listed.
    const YieldSummary summary = summarizeYield(boards);
    if (query.json) {
        QJsonArray boardArray;
        for (const BoardRecord &board : boards)
            boardArray.append(boardJson(board));
        QJsonArray yield;
        for (const YieldSummary::Row &row : summary.rows) {
            yield.append(QJsonObject{{"firmware", row.firmware}, {"station", row.station}, {"pass", row.pass},
                                     {"fail", row.fail}});
        }
        QJsonArray failures;
        for (const YieldSummary::Reason &reason : summary.failures) {
            failures.append(QJsonObject{{"outcome", reason.outcome}, {"reason", reason.reason},
                                        {"boards", reason.boards}});
        }
        const QJsonObject object{{"boards", boardArray}, {"yield", yield}, {"failures", failures}};
        // A single compact line, so a script reads the whole report as one JSON document.
        console.result(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
        return ExitCode::Success;
    }
    for (const BoardRecord &board : boards)
        console.result(boardLine(board));
    console.result(countedText(boards.size(), QStringLiteral("board")));
    for (const YieldSummary::Row &row : summary.rows) {
        // Yield is the share of passes among all boards of the row: 3 pass and 1 fail gives 75.0%,
        // and a row without boards shows 0.0.
        const int all = row.pass + row.fail;
        console.result(QStringLiteral("firmware %1 on %2: %3 pass, %4 fail (%5 % yield)")
                           .arg(shortHash(row.firmware), row.station)
                           .arg(row.pass)
                           .arg(row.fail)
                           .arg(all > 0 ? 100.0 * row.pass / all : 0.0, 0, 'f', 1));
    }
    for (const YieldSummary::Reason &reason : summary.failures) {
        // The reason follows the outcome after a colon only when there is one.
        console.result(QStringLiteral("%1 x %2%3")
                           .arg(reason.boards)
                           .arg(reason.outcome, reason.reason.isEmpty() ? QString() : QStringLiteral(": ") + reason.reason));
    }
    return ExitCode::Success;
}
