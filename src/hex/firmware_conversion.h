#pragma once

#include "hex/file_format.h"
#include "hex/firmware_image.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

// How a firmware file that is not Intel HEX is read for a download.
struct ConversionChoice
{
    ImageMemory memory = ImageMemory::Flash;
    // Data bytes a record holds at the most (1 to 255).
    int recordBytes = 16;
    // Where the bytes of a raw binary image go; empty: content that is none
    // of the formats is not taken as a raw binary image.
    std::optional<quint32> binaryAddress;
};

// What became of a firmware file on its way to Intel HEX.
struct FirmwareText
{
    FileFormat format = FileFormat::Other;
    // The records to send, one line each; empty when the content is Intel
    // HEX already (it is sent as it is) or could not be read as its format.
    std::optional<QByteArray> converted;
    // Why the content could not be converted ("line 4: checksum 5A, should
    // be 5B"); for content that is none of the formats, what an Intel HEX
    // reader finds wrong with it first.
    QString problem;
    // How the content was read, where a user might take it otherwise: an ELF
    // file for another machine than the AVR is read at its physical
    // addresses, without the AVR's split into flash and EEPROM. Empty when
    // there is nothing to say.
    QString note;
};

// Recognises the content's format and converts an S-record, ELF or (when
// choice.binaryAddress says where) raw binary image into Intel HEX records
// (IntelHex::imageText), with extended linear address records where the
// addresses need them, so that from then on it is sent as an Intel HEX file
// is.
FirmwareText convertToIntelHex(QByteArrayView content, const ConversionChoice &choice);

// Whether content holds bytes no text file holds (control characters other
// than tab, line ends and form feed): a binary image rather than a text file
// of some other format.
bool looksBinary(QByteArrayView content);
