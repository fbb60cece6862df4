#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Keeps status lines that come again and again from flooding the output: a
// handshake with a target whose application answers but whose bootloader
// never becomes ready repeats the same few lines thousands of times a second.
// Each text is shown the first time; later copies are only counted, and the
// counts are shown when a new text comes, when asked (the end of a phase), or
// every few seconds while the repeats go on.
class StatusRepeats
{
public:
    static constexpr qint64 ReportEveryMs = 5000;

    // The lines to show now for a status text arriving at nowMs (any steady
    // clock in milliseconds).
    QStringList add(const QString &text, qint64 nowMs);
    // The counts not shown yet, in the order the texts were first shown.
    QStringList flush();

private:
    QHash<QString, int> m_shown;       // text -> copies counted but not reported
    QStringList m_order;                // texts in the order first shown
    qint64 m_lastReportMs = -1;
};
