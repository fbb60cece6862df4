#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// The bytes an Intel HEX file puts into the flash, run by run, read with the
// simulator's record decoder (the bench checks boards, it does not test the
// engine's reader).
struct HexData
{
    struct Run
    {
        quint32 address = 0;
        QByteArray bytes;
    };
    QList<Run> runs;
    qint64 byteCount() const;
};

std::optional<HexData> readHexData(const QString &path, QString *error);

// Where a flash dump differs from what the file puts there: empty when every
// byte of the file is in the dump.
QString flashMismatch(const QByteArray &dump, const HexData &data);
