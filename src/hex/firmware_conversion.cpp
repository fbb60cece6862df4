/*
 * Turns firmware content into Intel HEX text. convertToIntelHex recognises the format and leaves
 * Intel HEX as it is. It reads S-record, ELF or raw binary content into a FirmwareImage through
 * the helper below and writes that image out as records. A problem from any reader ends up as one
 * message in FirmwareText::problem, and a converted ELF file also gets its machine note.
 */
#include "hex/firmware_conversion.h"

#include "hex/elf_reader.h"
#include "hex/intel_hex_reader.h"
#include "hex/intel_hex_writer.h"
#include "hex/srecord_reader.h"

#include <algorithm>

namespace {

// Fills *problem whenever it gives nothing; for Other, choice.binaryAddress must be set, which
// convertToIntelHex checks before calling.
std::optional<FirmwareImage> readImage(QByteArrayView content, FileFormat format, const ConversionChoice &choice,
                                       QString *problem)
{
    switch (format) {
    case FileFormat::SRecord: {
        SRecord::Problem found;
        std::optional<FirmwareImage> image = SRecord::readImage(content, &found);
        if (!image)
            *problem = found.text();
        return image;
    }
    case FileFormat::Elf:
        return ElfFile::readImage(content, choice.memory, problem);
    case FileFormat::Other: {
        if (content.isEmpty()) {
            *problem = QStringLiteral("the file is empty");
            return std::nullopt;
        }
        FirmwareImage image;
        if (!image.add(*choice.binaryAddress, content)) {
            *problem = QStringLiteral("%1 bytes at 0x%2 run past the 4 GiB an Intel HEX file can address")
                           .arg(content.size())
                           .arg(*choice.binaryAddress, 0, 16);
            return std::nullopt;
        }
        return image;
    }
    // Intel HEX never reaches here, for convertToIntelHex returns before calling.
    case FileFormat::IntelHex: break;
    }
    return std::nullopt;
}

} // namespace

FirmwareText convertToIntelHex(QByteArrayView content, const ConversionChoice &choice)
{
    FirmwareText result;
    result.format = recogniseFormat(content);
    if (result.format == FileFormat::IntelHex)
        return result;
    if (result.format == FileFormat::Other && !choice.binaryAddress) {
        // Without an address for a raw image, the Intel HEX reader's first complaint tells the
        // user why the content is not a HEX file.
        const IntelHex::TextReading reading = IntelHex::readText(content);
        result.problem = reading.problem ? reading.problem->text() : QStringLiteral("not a firmware file");
        return result;
    }
    const std::optional<FirmwareImage> image = readImage(content, result.format, choice, &result.problem);
    if (!image)
        return result;
    result.converted = IntelHex::imageText(*image, choice.recordBytes);
    if (result.format == FileFormat::Elf)
        result.note = ElfFile::otherMachineNote(content);
    return result;
}

bool looksBinary(QByteArrayView content)
{
    return std::any_of(content.begin(), content.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes at or above 0x80 do not count, so UTF-8 text does not look binary.
        return (byte < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f') || byte == 0x7F;
    });
}
