/*
 * Implements JsonFields' strict reads on top of one gate, field(), which finds a key and checks
 * its type exactly. The first fault is recorded with its dotted path, and from then on field()
 * returns nothing, so every reader gives its empty value (an empty string, false, 0, an empty
 * object) and a decoder can read on and ask ok() once.
 */
#include "station/json_fields.h"

#include <QJsonArray>

namespace {

// Names the type a field was expected to have, for the "not ..." messages; Null and Undefined fall
// to the default.
QString typeName(QJsonValue::Type type)
{
    switch (type) {
    case QJsonValue::Bool:
        return QStringLiteral("true or false");
    case QJsonValue::Double:
        return QStringLiteral("a number");
    case QJsonValue::String:
        return QStringLiteral("a string");
    case QJsonValue::Array:
        return QStringLiteral("an array");
    case QJsonValue::Object:
        return QStringLiteral("an object");
    default:
        return QStringLiteral("null");
    }
}

} // namespace

void JsonFields::fail(const Object &in, const QString &key, const QString &what)
{
    // Only the first fault is kept, so later reads that fail because of it do not overwrite the
    // message.
    if (ok())
        m_problem = (in.path.isEmpty() ? key : in.path + u'.' + key) + QStringLiteral(": ") + what;
}

std::optional<QJsonValue> JsonFields::field(const Object &in, const QString &key, QJsonValue::Type type)
{
    if (!ok())
        return std::nullopt;
    const auto found = in.object.constFind(key);
    if (found == in.object.constEnd()) {
        fail(in, key, QStringLiteral("missing"));
        return std::nullopt;
    }
    // The type must match exactly: a null where a string is expected is a fault, so optional
    // fields are tested with isNull first.
    if (found->type() != type) {
        fail(in, key, QStringLiteral("not ") + typeName(type));
        return std::nullopt;
    }
    return *found;
}

JsonFields::Object JsonFields::object(const Object &in, const QString &key)
{
    const std::optional<QJsonValue> value = field(in, key, QJsonValue::Object);
    // The path grows even when the object could not be read, so the returned Object carries its
    // place either way.
    return {value ? value->toObject() : QJsonObject(), in.path.isEmpty() ? key : in.path + u'.' + key};
}

QList<JsonFields::Object> JsonFields::objects(const Object &in, const QString &key)
{
    const std::optional<QJsonValue> value = field(in, key, QJsonValue::Array);
    const QString path = in.path.isEmpty() ? key : in.path + u'.' + key;
    QList<Object> result;
    const QJsonArray array = value ? value->toArray() : QJsonArray();
    // The loop stops at the first entry that is not an object; its fault names it as key[i] under
    // the parent's path, e.g. files[1]: not an object.
    for (qsizetype i = 0; i < array.size() && ok(); ++i) {
        if (!array.at(i).isObject())
            fail(in, QStringLiteral("%1[%2]").arg(key).arg(i), QStringLiteral("not an object"));
        result.append({array.at(i).toObject(), QStringLiteral("%1[%2]").arg(path).arg(i)});
    }
    return result;
}

QString JsonFields::text(const Object &in, const QString &key)
{
    const std::optional<QJsonValue> value = field(in, key, QJsonValue::String);
    return value ? value->toString() : QString();
}

bool JsonFields::boolean(const Object &in, const QString &key)
{
    const std::optional<QJsonValue> value = field(in, key, QJsonValue::Bool);
    return value && value->toBool();
}

qint64 JsonFields::integer(const Object &in, const QString &key, qint64 lowest, qint64 highest)
{
    const std::optional<QJsonValue> value = field(in, key, QJsonValue::Double);
    if (!value)
        return 0;
    // A whole number is kept as one (Qt reads 64 bits exactly); a fraction
    // or a number beyond 64 bits is not turned into another number.
    const qint64 whole = value->toInteger();
    // E.g. 2.5: toInteger gives 0, which differs from 2.5, so the fault is recorded.
    if (double(whole) != value->toDouble()) {
        fail(in, key, QStringLiteral("not a whole number"));
        return 0;
    }
    // Both bounds are inclusive.
    if (whole < lowest || whole > highest) {
        fail(in, key, QStringLiteral("%1 is not from %2 to %3").arg(whole).arg(lowest).arg(highest));
        return 0;
    }
    return whole;
}

double JsonFields::number(const Object &in, const QString &key)
{
    const std::optional<QJsonValue> value = field(in, key, QJsonValue::Double);
    return value ? value->toDouble() : 0.0;
}

QByteArray JsonFields::bytes(const Object &in, const QString &key)
{
    const QString encoded = text(in, key);
    if (!ok())
        return {};
    QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(encoded.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        fail(in, key, QStringLiteral("not Base64"));
        return {};
    }
    return std::move(decoded.decoded);
}

bool JsonFields::isNull(const Object &in, const QString &key)
{
    // After a fault, null is reported so that the caller skips the optional value; a missing key
    // is itself a fault, since every field is written, null or not.
    if (!ok())
        return true;
    const auto found = in.object.constFind(key);
    if (found == in.object.constEnd()) {
        fail(in, key, QStringLiteral("missing"));
        return true;
    }
    return found->isNull();
}
