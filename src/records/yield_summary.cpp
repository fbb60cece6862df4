/*
 * Counts passes and fails per firmware and station, and tallies failed boards by outcome and
 * reason, keeping only the commonest reasons.
 */
#include "records/yield_summary.h"

#include <QMap>

#include <algorithm>

YieldSummary summarizeYield(const QList<BoardRecord> &boards, int maxReasons)
{
    // QMap keeps its keys sorted, so rows come out by firmware, then station, and reasons by
    // outcome, then reason.
    QMap<QPair<QString, QString>, YieldSummary::Row> rows;
    QMap<QPair<QString, QString>, int> reasons;
    for (const BoardRecord &board : boards) {
        YieldSummary::Row &row = rows[{board.firmware(), board.station}];
        row.firmware = board.firmware();
        row.station = board.station;
        // Any outcome other than "success" counts as a fail.
        if (board.outcome == QLatin1String("success")) {
            ++row.pass;
        } else {
            ++row.fail;
            ++reasons[{board.outcome, board.reason}];
        }
    }
    YieldSummary summary;
    summary.rows = rows.values();
    for (auto it = reasons.cbegin(); it != reasons.cend(); ++it)
        summary.failures.append({it.key().first, it.key().second, it.value()});
    // The commonest first; equal counts in the order of their outcome.
    std::stable_sort(summary.failures.begin(), summary.failures.end(),
                     [](const YieldSummary::Reason &a, const YieldSummary::Reason &b) { return a.boards > b.boards; });
    // With seven reasons and maxReasons 5, the two least common are dropped.
    if (summary.failures.size() > maxReasons)
        summary.failures.resize(maxReasons);
    return summary;
}
