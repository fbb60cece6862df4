/*
 * Turns the record a board's process left into a BoardOutcome, one typed field per JSON key. Where
 * the record is silent, the caller's port and seconds fill in, and the outcome word stands in as
 * the reason; the record itself is kept whole beside the fields.
 */
#include "station/board_outcome.h"

BoardOutcome boardOutcomeOf(const QJsonObject &record, int exitStatus, const QString &port, double seconds)
{
    BoardOutcome outcome;
    outcome.exitStatus = exitStatus;
    outcome.outcome = record.value(QStringLiteral("outcome")).toString();
    outcome.port = record.value(QStringLiteral("port")).toString();
    if (outcome.port.isEmpty())
        outcome.port = port;
    outcome.device = record.value(QStringLiteral("device")).toString();
    const QJsonValue serialNumber = record.value(QStringLiteral("serial_number"));
    // A serial number that is absent or not a number leaves the optional empty.
    if (serialNumber.isDouble())
        outcome.serialNumber = serialNumber.toInteger();
    outcome.seconds = record.value(QStringLiteral("seconds")).toDouble(seconds);
    outcome.reason = record.value(QStringLiteral("reason")).toString();
    if (outcome.reason.isEmpty())
        outcome.reason = outcome.outcome;
    // A record without the key counts as having met a board.
    outcome.metBoard = record.value(QStringLiteral("bootloader_announced")).toBool(true);
    outcome.record = record;
    return outcome;
}
