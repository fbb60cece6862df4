#include "cli/hex_check.h"

#include "hex/intel_hex_reader.h"
#include "platform/failure.h"
#include "platform/line_file.h"

HexCheckResult checkHexFile(const QString &path)
{
    HexCheckResult result;
    const auto fail = [&](const QString &what) {
        result.problem = path + QStringLiteral(": ") + what;
        return result;
    };
    LineFile file;
    IntelHex::Reader reader;
    try {
        file.open(path);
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
    if (!reader.finish())
        return fail(reader.problem()->text());
    result.records = reader.records();
    result.content = file.content();
    return result;
}
