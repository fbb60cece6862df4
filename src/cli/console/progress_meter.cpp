/*
 * Builds the one-line progress text for a download and decides when it is printed. progressText
 * assembles the line from ProgressFigures in one of several forms, each shorter than the one
 * before. formatProgress always uses the fullest form, while fitProgress tries the forms in turn
 * against a terminal width. PlainProgressSchedule keeps, across calls, the last tenth and time it
 * printed, so that output without a terminal gets occasional lines instead of a redraw.
 */
#include "cli/console/progress_meter.h"

#include "cli/console/display_width.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr int BarWidth = 20;
constexpr qint64 PlainLineEveryMs = 10000;

// A total of zero or less counts as finished. Otherwise the count is done * 100 / total, rounded
// down, worked in 64 bits so that done * 100 cannot overflow an int: 16 of 64 gives 25.
int percentOf(const ProgressFigures &figures)
{
    if (figures.total <= 0)
        return 100;
    return int(qint64(figures.done) * 100 / figures.total);
}

// "m:ss", or "h:mm:ss" from an hour on.
QString clockText(qint64 seconds)
{
    const auto twoDigits = [](qint64 n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    if (seconds < 3600)
        return QString::number(seconds / 60) + u':' + twoDigits(seconds % 60);
    return QString::number(seconds / 3600) + u':' + twoDigits(seconds / 60 % 60) + u':' + twoDigits(seconds % 60);
}

} // namespace

namespace {

// The parts of the progress line a narrow terminal can do without, from the
// first to give up to the last.
struct ProgressForm
{
    int barWidth;   // 0: no bar
    bool remaining; // "48 remaining"
    bool rate;      // "32.0 lines/s"
};

// Tried in this order by fitProgress, each form dropping one more part than the one before; the
// last keeps only the name, counts, percent and time left.
constexpr ProgressForm Forms[] = {
    {BarWidth, true, true}, {BarWidth, false, true}, {BarWidth / 2, false, true}, {0, false, true}, {0, false, false},
};

QString progressText(const QString &what, const ProgressFigures &figures, const ProgressForm &form)
{
    const int percent = percentOf(figures);
    // 25% of a 20-cell bar fills 5 cells; with no bar, 0.
    const int filled = percent * form.barWidth / 100;
    const int remaining = figures.total - figures.done;

    QString rate = QStringLiteral("-- lines/s");
    QString left = QStringLiteral("--:-- left");
    if (figures.done > 0 && figures.elapsedMs > 0) {
        // The rate is the average since the start: 16 lines in 500 ms is 32.0 lines/s, so 48
        // remaining lines take 1.5 s, which rounds to 0:02.
        const double perSecond = figures.done * 1000.0 / double(figures.elapsedMs);
        rate = QStringLiteral("%1 lines/s").arg(perSecond, 0, 'f', 1);
        left = clockText(qint64(remaining / perSecond + 0.5)) + QStringLiteral(" left");
    } else if (remaining == 0) {
        left = QStringLiteral("0:00 left");
    }
    QString text = what + u' ';
    if (form.barWidth > 0)
        text += u'[' + QString(filled, QLatin1Char('#')) + QString(form.barWidth - filled, QLatin1Char('-'))
            + QStringLiteral("] ");
    text += QStringLiteral("%1/%2 lines").arg(figures.done).arg(figures.total);
    if (form.remaining)
        text += QStringLiteral(", %1 remaining").arg(remaining);
    text += QStringLiteral(", %1%").arg(percent);
    if (form.rate)
        text += QStringLiteral(", ") + rate;
    return text + QStringLiteral(", ") + left;
}

} // namespace

QString formatProgress(const QString &what, const ProgressFigures &figures)
{
    return progressText(what, figures, Forms[0]);
}

QString fitProgress(const QString &what, const ProgressFigures &figures, int columns)
{
    // The last column stays free: a line that fills it makes some terminals
    // move to the next line, and the line is no longer redrawn in place.
    const int room = columns - 1;
    for (const ProgressForm &form : Forms) {
        const QString text = progressText(what, figures, form);
        if (displayWidth(text) <= room)
            return text;
    }
    // When no form fits, the narrowest one is cut to the room, so the end of the time left is lost
    // first.
    return cutToWidth(progressText(what, figures, Forms[std::size(Forms) - 1]), room);
}

// The first call and a final call always print. Otherwise a line is due when the percent enters a
// higher tenth (going from 29% to 31% moves from 2 to 3) or PlainLineEveryMs have passed since the
// last line. Each printed line resets both marks.
bool PlainProgressSchedule::due(const ProgressFigures &figures, bool final)
{
    const int tenth = percentOf(figures) / 10;
    if (final || !m_started || tenth > m_lastTenth || figures.elapsedMs - m_lastMs >= PlainLineEveryMs) {
        m_started = true;
        m_lastTenth = tenth;
        m_lastMs = figures.elapsedMs;
        return true;
    }
    return false;
}
