#pragma once

#include <QByteArray>
#include <QMap>
#include <QtGlobal>

#include <optional>

// What an Intel HEX text writes where, by the simulated target's own reading
// of it (independent of the program's reader and writer): each data byte at
// the base of the address record before it plus its offset, later bytes over
// earlier ones. Nothing when a line is no record.
std::optional<QMap<quint32, char>> hexTextMemory(const QByteArray &text);
