#pragma once

#include "records/board_record.h"

#include <QList>
#include <QString>

// How a line did: boards that passed and failed, per firmware and station,
// and the commonest reasons boards failed.
struct YieldSummary
{
    struct Row
    {
        QString firmware;  // BoardRecord::firmware()
        QString station;
        int pass = 0;
        int fail = 0;
    };
    struct Reason
    {
        QString outcome;
        QString reason;
        int boards = 0;
    };
    QList<Row> rows;         // by firmware, then station
    QList<Reason> failures;  // the commonest first
};

// At most maxReasons failure reasons are kept.
YieldSummary summarizeYield(const QList<BoardRecord> &boards, int maxReasons = 5);
