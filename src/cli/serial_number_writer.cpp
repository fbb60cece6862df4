/*
 * Gives one board a serial number from the record store and writes it into the in-memory copy of
 * the file sent to that memory. Each error text begins with the --serial-at placement. The steps
 * run in order: the matching file is found, a number is taken, it is formatted, and it is patched
 * into the hex. The copy is replaced only when every step has succeeded.
 */
#include "cli/serial_number_writer.h"

#include "cli/cli_options.h"
#include "hex/intel_hex_patch.h"
#include "hex/serial_number_format.h"
#include "platform/failure.h"
#include "records/record_store.h"

#include <algorithm>

QString writeSerialNumber(const CliOptions &options, RecordStore &store,
                          QList<QPair<FileToSend, QByteArray>> &filesRead, RunRecord::Context &context)
{
    const CliOptions::SerialPlacement &at = *options.serialAt;
    const bool eeprom = at.memory == MemoryKind::Eeprom;
    const QString placement = QStringLiteral("--serial-at %1:0x%2")
                                  .arg(eeprom ? QStringLiteral("eeprom") : QStringLiteral("flash"))
                                  .arg(at.address, 0, 16);
    // The first file read for that memory takes the number. When there is none, the function
    // returns before the store is touched, so no number is spent.
    const auto file = std::find_if(filesRead.begin(), filesRead.end(),
                                   [&at](const auto &read) { return read.first.memory == at.memory; });
    if (file == filesRead.end()) {
        return QStringLiteral("%1: no %2 file is sent for the number to go into")
            .arg(placement, eeprom ? QStringLiteral("EEPROM") : QStringLiteral("flash"));
    }
    // Once taken, the number stays in context even if formatting or patching fails below, so the
    // record can still name it.
    try {
        context.serialNumber = store.takeSerialNumber({context.station, context.port}, options.serialStart);
    } catch (const Failure &failure) {
        return failure.reason();
    }
    QString problem;
    const std::optional<QByteArray> bytes = serialNumberBytes(*context.serialNumber, options.serialFormat, &problem);
    if (!bytes)
        return problem;
    IntelHex::Problem hexProblem;
    const std::optional<QByteArray> patched = IntelHex::patchBytes(file->second, at.address, *bytes, &hexProblem);
    if (!patched) {
        return QStringLiteral("%1: %2: %3 (the number goes into records alone)")
            .arg(placement, file->first.path, hexProblem.text());
    }
    file->second = *patched;
    return {};
}
