#include "cli/run/hex_check.h"

#include "hex/firmware_conversion.h"
#include "hex/intel_hex_reader.h"
#include "hex/intel_hex_reblock.h"
#include "platform/failure.h"
#include "platform/line_file.h"

#include <QCryptographicHash>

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

// The records made of a file are checked as a file of records would be:
// converted into short records, a large image may have more lines than a
// download can count.
HexCheckResult checkedCopy(const QString &path, const QByteArray &records, const QString &after)
{
    LineFile copy;
    copy.openCopy(path, records);
    HexCheckResult result = checkLines(copy);
    if (!result.ok())
        result.problem += after;
    return result;
}

// An AVR program that keeps nothing in the EEPROM has no .eeprom section: its
// ELF file, named for the EEPROM as well as for the flash, holds nothing for
// it. Said only of a file whose flash part converts, which the flash option
// alone then sends.
QString noEepromHint(const QString &path, const QByteArray &content, const FirmwareText &text,
                     const ConversionChoice &choice)
{
    if (text.converted || text.format != FileFormat::Elf || choice.memory != ImageMemory::Eeprom)
        return {};
    ConversionChoice flash = choice;
    flash.memory = ImageMemory::Flash;
    if (!convertToIntelHex(content, flash).converted)
        return {};
    return QStringLiteral("%1 holds no EEPROM data; its flash goes with --flash %1 alone (an ELF file goes with "
                          "--eeprom too only when its program has an .eeprom section)")
        .arg(path);
}

HexCheckResult convertedFile(const QString &path, const QByteArray &content, const ConversionChoice &choice,
                             const SendPreparation &how)
{
    const FirmwareText text = convertToIntelHex(content, choice);
    const QString format = choice.binaryAddress ? QStringLiteral("raw binary") : formatName(text.format);
    HexCheckResult result;
    if (!text.converted && !how.check && !how.recordBytes) {
        // Unchecked, what cannot be converted is sent as it stands, line by
        // line, as any text is for a bootloader fed another format.
        result.content = content;
        return result;
    }
    if (!text.converted) {
        result.problem = QStringLiteral("%1: %2 (read as %3)").arg(path, text.problem, format);
        result.hint = noEepromHint(path, content, text, choice);
    } else if (how.check) {
        result = checkedCopy(path, *text.converted,
                             QStringLiteral(" (converted from %1 into records of %2 data bytes)")
                                 .arg(format)
                                 .arg(choice.recordBytes));
    } else {
        result.content = *text.converted;
    }
    result.converted = true;
    result.note = text.note;
    return result;
}

HexCheckResult unreadable(const Failure &failure)
{
    HexCheckResult result;
    result.problem = failure.reason();
    result.readable = false;
    return result;
}

// What prepareFileToSend makes of a file's content.
HexCheckResult prepareContent(const QString &path, QByteArray content, const SendPreparation &how)
{
    HexCheckResult result;
    result.content = std::move(content);
    const FileFormat format = recogniseFormat(result.content);
    ConversionChoice choice{.memory = how.memory, .recordBytes = how.recordBytes.value_or(16), .binaryAddress = {}};
    if (format == FileFormat::Other && (how.binaryAddress || looksBinary(result.content)))
        choice.binaryAddress = how.binaryAddress.value_or(0);
    if (format != FileFormat::IntelHex && (format != FileFormat::Other || choice.binaryAddress))
        return convertedFile(path, result.content, choice, how);

    if (how.check) {
        LineFile copy;
        copy.openCopy(path, result.content);
        result = checkLines(copy);
        if (!result.ok() || !how.recordBytes)
            return result;
    } else if (!how.recordBytes) {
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
    return checkedCopy(path, *reblocked, QStringLiteral(" (after --record-bytes %1)").arg(*how.recordBytes));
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
    QByteArray content;
    try {
        LineFile file;
        file.open(path);
        content = file.content();
    } catch (const Failure &failure) {
        return unreadable(failure);
    }
    const QString sha256 = QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex());
    HexCheckResult result = prepareContent(path, std::move(content), how);
    result.sha256 = sha256;
    return result;
}

SendPreparation sendPreparationFor(const FilePlan &plan, MemoryKind memory)
{
    const bool flash = memory == MemoryKind::Flash;
    return {.check = plan.check,
            .recordBytes = plan.recordBytes,
            .memory = flash ? ImageMemory::Flash : ImageMemory::Eeprom,
            .binaryAddress = flash ? plan.flashAddress : std::nullopt};
}
