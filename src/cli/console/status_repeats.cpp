/*
 * Passes each new status text through at once, counts repeats of texts already shown, and turns
 * the pending counts into "again" lines.
 */
#include "cli/console/status_repeats.h"

QStringList StatusRepeats::add(const QString &text, qint64 nowMs)
{
    QStringList lines;
    // The report clock starts with the first text, so the first report of repeats comes at least
    // ReportEveryMs after it.
    if (m_lastReportMs < 0)
        m_lastReportMs = nowMs;
    const auto found = m_shown.find(text);
    if (found == m_shown.end()) {
        // A new text first releases the pending counts, so the repeats appear before it.
        lines = flush();
        m_shown.insert(text, 0);
        m_order.append(text);
        lines.append(text);
        return lines;
    }
    ++found.value();
    if (nowMs - m_lastReportMs >= ReportEveryMs) {
        lines = flush();
        m_lastReportMs = nowMs;
    }
    return lines;
}

QStringList StatusRepeats::flush()
{
    QStringList lines;
    for (const QString &text : std::as_const(m_order)) {
        int &count = m_shown[text];
        if (count == 0)
            continue;
        lines.append(QStringLiteral("\"%1\" again %2").arg(text, count == 1 ? QStringLiteral("once") : QStringLiteral("%1 times").arg(count)));
        count = 0;
    }
    return lines;
}
