#pragma once
// Writing the two memories: flash through a page held in RAM, EEPROM byte by
// byte. Every write is read back.

#include <stdbool.h>
#include <stdint.h>

// Where the application's flash ends: this bootloader's first byte. The
// build sets it with the section start.
#ifndef BOOT_START
#define BOOT_START 0x7000UL
#endif
#define EEPROM_SIZE (E2END + 1UL)

// Whether an application has been written (its reset vector is not blank).
bool flash_has_application(void);

// Stages bytes for the application's flash. The page they fall in is read
// from the flash first, so bytes the file does not rewrite keep their value;
// a page is written when bytes for another page arrive, or on flash_finish.
// False when the bytes reach beyond the application's part of the flash
// (nothing is staged then) or when writing the page left before failed.
bool flash_stage(uint32_t address, const uint8_t *bytes, uint8_t count);
// Writes the page still staged; false when that failed.
bool flash_finish(void);
// Forgets a staged page without writing it.
void flash_discard(void);

// Writes bytes to the EEPROM; false when they reach beyond it or a byte
// reads back wrong.
bool eeprom_store(uint32_t address, const uint8_t *bytes, uint8_t count);
