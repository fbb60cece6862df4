#pragma once

#include "platform/serial_link.h"

#include <QString>
#include <optional>

// Line settings spelt as the serial control of old takes them: "baud,parity,
// data bits,stop bits", for example "19200,n,8,1": a positive rate, parity n,
// e, o, m or s, 5 to 8 data bits, 1, 1.5 or 2 stop bits, spaces and capitals
// allowed. None when malformed. Handshaking is left as in base.
std::optional<LineSettings> parseLineSettings(const QString &text, const LineSettings &base = LineSettings());

// The canonical spelling ("19200,n,8,1").
QString lineSettingsText(const LineSettings &settings);
