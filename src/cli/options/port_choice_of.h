#pragma once

#include "station/flash_job.h"

#include <QString>
#include <optional>

// The port one --port value names, as a flash job takes it: a Com number
// ("3", "Com 3"), a device path, or an adapter chosen by what it is
// (usb:VID:PID, serial:NUMBER); nullopt for a value that names none. A
// board of several, or a station's port, is one such value.
std::optional<PortChoice> portChoiceOfValue(const QString &value);
