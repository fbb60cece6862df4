/*
 * Converts a BoardEvent to one line of compact JSON ending in a newline, and back again. The
 * KindNames table supplies the "event" name in both directions, so a written line reads back as
 * the same kind. Which other fields are written depends on the kind.
 */
#include "station/board_events.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

struct KindName
{
    BoardEvent::Kind kind;
    const char *name;
};

constexpr KindName KindNames[] = {
    {BoardEvent::Kind::Status, "status"},
    {BoardEvent::Kind::File, "file"},
    {BoardEvent::Kind::Progress, "progress"},
    {BoardEvent::Kind::Line, "line"},
};

const QString Event = QStringLiteral("event");
const QString Text = QStringLiteral("text");
const QString What = QStringLiteral("what");
const QString Done = QStringLiteral("done");
const QString Lines = QStringLiteral("lines");
const QString Ms = QStringLiteral("ms");

} // namespace

QByteArray boardEventLine(const BoardEvent &event)
{
    QJsonObject object;
    for (const KindName &kind : KindNames) {
        if (kind.kind == event.kind)
            object.insert(Event, QLatin1String(kind.name));
    }
    // Each kind writes only its own fields: Status and Line write "text", File writes "what" and
    // "lines", and Progress writes "done", "lines" and "ms". The elapsed time goes in as a double
    // because JSON numbers are doubles.
    switch (event.kind) {
    case BoardEvent::Kind::Status:
    case BoardEvent::Kind::Line:
        object.insert(Text, event.text);
        break;
    case BoardEvent::Kind::File:
        object.insert(What, event.text);
        object.insert(Lines, event.figures.total);
        break;
    case BoardEvent::Kind::Progress:
        object.insert(Done, event.figures.done);
        object.insert(Lines, event.figures.total);
        object.insert(Ms, double(event.figures.elapsedMs));
        break;
    }
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

// Gives nothing for text that is not a JSON object or for a missing or unknown "event" name.
// Missing fields read as 0 or as empty text. For example,
// {"event":"progress","done":3,"lines":10,"ms":250} gives a Progress event with done 3, total 10,
// elapsedMs 250 and empty text.
std::optional<BoardEvent> boardEventFromLine(const QByteArray &line)
{
    const QJsonDocument document = QJsonDocument::fromJson(line);
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QString name = object.value(Event).toString();
    for (const KindName &kind : KindNames) {
        if (name != QLatin1String(kind.name))
            continue;
        BoardEvent event;
        event.kind = kind.kind;
        event.text = object.value(kind.kind == BoardEvent::Kind::File ? What : Text).toString();
        event.figures.total = object.value(Lines).toInt();
        event.figures.done = object.value(Done).toInt();
        event.figures.elapsedMs = qint64(object.value(Ms).toDouble());
        return event;
    }
    return std::nullopt;
}
