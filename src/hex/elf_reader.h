#pragma once

#include "hex/firmware_image.h"

#include <QByteArrayView>
#include <QString>

#include <optional>

// ELF files, what compilers and linkers write (avr-gcc, arm-none-eabi-gcc and
// their kind), 32- or 64-bit, of either byte order, read with libelf.
namespace ElfFile {

// The bytes a download writes: every section the program loads that has
// contents (not .bss), at its load address, as objcopy writes them; for a
// file without section headers, its loadable segments.
//
// An AVR program's ELF holds both memories in one address space: the flash
// below 0x800000, the EEPROM from 0x810000 (its .eeprom section); RAM,
// fuses, lock bits and signature lie elsewhere and are not the bootloader's
// to write. For such a file the image is the part the memory holds, from
// that memory's address 0.
//
// Nothing, and what is wrong in *problem, for a file that is not a sound ELF
// file or has no bytes for that memory.
std::optional<FirmwareImage> readImage(QByteArrayView content, ImageMemory memory, QString *problem);

} // namespace ElfFile
