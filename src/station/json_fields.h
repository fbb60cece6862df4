#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>
#include <span>

// An enumeration's values as the words a JSON value spells them with.
template <typename E>
struct NamedValue
{
    E value;
    const char *name;
};

template <typename E>
QString nameOf(std::span<const NamedValue<E>> names, E value)
{
    for (const NamedValue<E> &named : names) {
        if (named.value == value)
            return QLatin1String(named.name);
    }
    return {};
}

// Reads the fields of a JSON object strictly, for a value another process
// made: each field must be there with the type asked for, a number within
// what its type holds. The first field that is not names the fault; every
// read after it gives an empty value, so that a decoder reads on without a
// test at each field and asks once at the end.
class JsonFields
{
public:
    // An object with where it sits in the whole ("port.selector").
    struct Object
    {
        QJsonObject object;
        QString path;
    };

    bool ok() const { return m_problem.isEmpty(); }
    // "port.kind: not a string"; empty when every field read was sound.
    QString problem() const { return m_problem; }
    void fail(const Object &in, const QString &key, const QString &what);

    Object object(const Object &in, const QString &key);
    // An array of objects.
    QList<Object> objects(const Object &in, const QString &key);
    QString text(const Object &in, const QString &key);
    bool boolean(const Object &in, const QString &key);
    qint64 integer(const Object &in, const QString &key, qint64 lowest, qint64 highest);
    double number(const Object &in, const QString &key);
    // Bytes written as Base64.
    QByteArray bytes(const Object &in, const QString &key);
    // An absent optional value is written as null: whether it is (a field
    // that is missing altogether is a fault, and reads as null).
    bool isNull(const Object &in, const QString &key);

    template <typename E>
    E word(const Object &in, const QString &key, std::span<const NamedValue<E>> names)
    {
        const QString given = text(in, key);
        for (const NamedValue<E> &named : names) {
            if (given == QLatin1String(named.name))
                return named.value;
        }
        if (ok())
            fail(in, key, QStringLiteral("\"%1\" is none of its words").arg(given));
        return names.front().value;
    }

private:
    // The field, when it is there and of the type; otherwise the fault.
    std::optional<QJsonValue> field(const Object &in, const QString &key, QJsonValue::Type type);

    QString m_problem;
};
