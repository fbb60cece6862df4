#pragma once

#include "platform/failure.h"

#include <QString>
#include <functional>

// The reason of the Failure that operation throws; empty when it throws none.
QString failureOf(const std::function<void()> &operation);

// The Failure that operation throws, hint and all; one with an empty reason
// when it throws none.
Failure caught(const std::function<void()> &operation);
