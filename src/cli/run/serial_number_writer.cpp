#include "cli/run/serial_number_writer.h"

#include "hex/intel_hex_patch.h"
#include "hex/serial_number_format.h"
#include "platform/failure.h"
#include "records/record_store.h"

#include <algorithm>

namespace {

QString placementText(const SerialNumberPlan &at)
{
    return QStringLiteral("--serial-at %1:0x%2")
        .arg(at.memory == MemoryKind::Eeprom ? QStringLiteral("eeprom") : QStringLiteral("flash"))
        .arg(at.address, 0, 16);
}

// Whether a number in --serial-format fits at the place, before a number is
// taken for it; empty, or the problem.
QString placeProblem(const SerialNumberPlan &plan)
{
    const QString problem = serialNumberPlaceProblem(plan.address, plan.format);
    return problem.isEmpty() ? problem : placementText(plan) + QStringLiteral(": ") + problem;
}

// The file the number goes into, or the problem.
template<typename Files>
auto fileForNumber(const SerialNumberPlan &at, Files &filesRead, QString *problem)
{
    const auto file = std::find_if(filesRead.begin(), filesRead.end(),
                                   [&at](const auto &read) { return read.memory == at.memory; });
    if (file == filesRead.end()) {
        *problem = QStringLiteral("%1: no %2 file is sent for the number to go into")
                       .arg(placementText(at),
                            at.memory == MemoryKind::Eeprom ? QStringLiteral("EEPROM") : QStringLiteral("flash"));
    }
    return file;
}

// The file's content with number written into it, or nullopt and the problem.
std::optional<QByteArray> withNumber(const SerialNumberPlan &plan, const FileRead &file, qint64 number,
                                     QString *problem)
{
    const std::optional<QByteArray> bytes = serialNumberBytes(number, plan.format, problem);
    if (!bytes)
        return std::nullopt;
    IntelHex::Problem hexProblem;
    std::optional<QByteArray> patched = IntelHex::patchBytes(file.content, plan.address, *bytes, &hexProblem);
    if (!patched) {
        *problem = QStringLiteral("%1: %2: %3 (the number goes into records alone)")
                       .arg(placementText(plan), file.path, hexProblem.text());
    }
    return patched;
}

} // namespace

QString checkSerialNumberPlace(const SerialNumberPlan &plan, const QList<FileRead> &filesRead)
{
    QString problem = placeProblem(plan);
    if (!problem.isEmpty())
        return problem;
    const auto file = fileForNumber(plan, filesRead, &problem);
    if (file == filesRead.end())
        return problem;
    // A number of the series' start (or 0, as wide as any in fixed-width
    // formats) tried on the records: what the real one meets there.
    withNumber(plan, *file, plan.start.value_or(0), &problem);
    return problem;
}

QString writeSerialNumber(const SerialNumberPlan &plan, RecordStore &store, QList<FileRead> &filesRead,
                          RunRecord::Context &context, bool *storeFailed)
{
    QString problem = placeProblem(plan);
    if (!problem.isEmpty())
        return problem;
    const auto file = fileForNumber(plan, filesRead, &problem);
    if (file == filesRead.end())
        return problem;
    try {
        context.serialNumber = store.takeSerialNumber({context.station, context.port}, plan.start);
    } catch (const Failure &failure) {
        if (storeFailed)
            *storeFailed = true;
        return failure.reason();
    }
    const std::optional<QByteArray> patched = withNumber(plan, *file, *context.serialNumber, &problem);
    if (!patched)
        return problem;
    file->content = *patched;
    return {};
}
