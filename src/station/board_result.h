#pragma once

#include <QJsonObject>
#include <QString>

class BoardProcess;

// What the download process of one board left once it has ended: its exit
// status and its record. A process that left no record (it crashed or was
// killed) gets one saying so, in the shape of every other: its port, its
// rate (lostBaud), its status and its last line on standard error.
// endedForTimeout: the station ended it after --timeout.
struct BoardResult
{
    int exitStatus = 0;
    QJsonObject record;
};

BoardResult boardResult(const BoardProcess &process, const QString &port, int lostBaud, bool endedForTimeout);
