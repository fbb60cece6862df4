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
// A file of any other machine is read at its physical addresses as a whole,
// whichever memory it is read for (otherMachineNote says so).
//
// Nothing, and what is wrong in *problem, for a file that is not a sound ELF
// file or has no bytes for that memory; for a loaded section or segment that
// runs past 4 GiB (all an Intel HEX file can address) or an entry point
// beyond it; and for two sections or segments that put different bytes at
// one address (the problem names both and the address; where they agree
// they may overlap).
std::optional<FirmwareImage> readImage(QByteArrayView content, ImageMemory memory, QString *problem);

// For an ELF file built for another machine than the AVR, how readImage
// reads it, naming the machine: "an ELF file for ARM (machine 40), not the
// AVR: read at its physical addresses, ...". Empty for an AVR program's
// file, or content that is no readable ELF file.
QString otherMachineNote(QByteArrayView content);

} // namespace ElfFile
