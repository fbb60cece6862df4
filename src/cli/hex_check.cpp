#include "cli/hex_check.h"

#include "hex/intel_hex_reader.h"
#include "hex/intel_hex_reblock.h"
#include "platform/failure.h"
#include "platform/line_file.h"

namespace {

// The check of a file opened for reading, or of a copy of one.
HexCheckResult checkLines(LineFile &file)
{
    HexCheckResult result;
    const auto fail = [&](const QString &what) {
        result.problem = file.path() + QStringLiteral(": ") + what;
        return result;
    };
    IntelHex::Reader reader;
    try {
        // The first fault ends the reading: what comes after it may not even
        // be text.
        while (!file.atEnd()) {
            const QByteArray line = file.readLine();
            if (reader.lines() == MaxDownloadLines)
                return fail(QStringLiteral("more than %1 lines; a download can count no more").arg(MaxDownloadLines));
            if (!reader.takeLine(line))
                break;
        }
    } catch (const Failure &failure) {
        result.problem = failure.reason();
        result.readable = false;
        return result;
    }
    if (!reader.finish()) {
        result.recordsSound = reader.problem()->line == 0 || reader.problem()->fault == IntelHex::Fault::RecordAfterEnd;
        return fail(reader.problem()->text());
    }
    result.records = reader.records();
    result.content = file.content();
    return result;
}

HexCheckResult unreadable(const Failure &failure)
{
    HexCheckResult result;
    result.problem = failure.reason();
    result.readable = false;
    return result;
}

} // namespace

HexCheckResult checkHexFile(const QString &path)
{
    LineFile file;
    try {
        file.open(path);
    } catch (const Failure &failure) {
        return unreadable(failure);
    }
    return checkLines(file);
}

HexCheckResult prepareFileToSend(const QString &path, const SendPreparation &how)
{
    HexCheckResult result;
    if (how.check) {
        result = checkHexFile(path);
        if (!result.ok() || !how.recordBytes)
            return result;
    } else {
        // Unchecked, the file is still read here: re-blocking needs its
        // records.
        try {
            LineFile file;
            file.open(path);
            result.content = file.content();
        } catch (const Failure &failure) {
            return unreadable(failure);
        }
        if (!how.recordBytes)
            return result;
    }
    IntelHex::Problem problem;
    const std::optional<QByteArray> reblocked = IntelHex::reblockRecords(result.content, *how.recordBytes, &problem);
    if (!reblocked) {
        result.problem = path + QStringLiteral(": ") + problem.text();
        result.recordsSound = false;
        result.content.clear();
        return result;
    }
    if (!how.check) {
        result.content = *reblocked;
        return result;
    }
    // What is sent is checked: re-blocked into short records, a file may
    // have more lines than a download can count.
    LineFile copy;
    copy.openCopy(path, *reblocked);
    result = checkLines(copy);
    if (!result.ok())
        result.problem += QStringLiteral(" (after --record-bytes %1)").arg(*how.recordBytes);
    return result;
}
