#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

class QTextStream;

// The engine and the bare reference loop in this process against the
// simulator's own thread (SimulatorThread), as the benchmark has measured
// them from the start: seconds per 1,000 lines, their ratio and the engine's
// CPU share, with immediate answers and with answers 1 ms late (about a
// line's wire time at 115200 baud). The simulator's thread runs on the
// target's core, the engine or the loop on the host's.
struct ThroughputFigures
{
    double loopSeconds = 0;
    double cpuSeconds = 0;
    double endOfFileSeconds = 0;
    int lines = 0;
};

ThroughputFigures engineThroughput(const QString &hexPath, int lines, int answerDelayMs);
ThroughputFigures bareThroughput(const QList<QByteArray> &records, int answerDelayMs);
void reportThroughput(QTextStream &out, const char *title, const ThroughputFigures &engine,
                      const ThroughputFigures &bare);
