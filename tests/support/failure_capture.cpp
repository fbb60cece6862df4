/*
 * Runs an operation and returns the Failure it throws, or an empty-reason Failure when none.
 */
#include "support/failure_capture.h"

QString failureOf(const std::function<void()> &operation)
{
    return caught(operation).reason();
}

Failure caught(const std::function<void()> &operation)
{
    try {
        operation();
    } catch (const Failure &failure) {
        return failure;
    }
    return Failure(QString());
}
