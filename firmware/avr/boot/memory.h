#pragma once
// Writing the two memories: flash through a page gathered in RAM, EEPROM byte
// by byte. Every write is read back.
//
// Flash pages are written while the download goes on: once the bytes for
// another page arrive, the gathered page is handed over to a queue, and the
// receiver's idle work compares it with the flash, fills the chip's page
// buffer, erases the page when it must, writes it and reads it back, a few
// bytes or one step at a time. The code here runs from the boot section,
// which the chip keeps running while it writes the application's section.

#include <stdbool.h>
#include <stdint.h>

// Where the application's flash ends: this bootloader's first byte. The
// build sets it with the section start.
#ifndef BOOT_START
#define BOOT_START 0x7000UL
#endif
#define EEPROM_SIZE (E2END + 1UL)

// Whether an application has been written (its reset vector is not blank).
// Waits for the pages handed over to be written.
bool flash_has_application(void);

// Gathers bytes for the application's flash. Bytes of a page that the file
// does not give keep the values the flash holds; a page is handed over to be
// written when bytes for another page arrive. False when the bytes reach
// beyond the application's part of the flash (nothing is gathered then).
bool flash_stage(uint32_t address, const uint8_t *bytes, uint8_t count);
// Whether flash_stage would take these bytes into the page being gathered
// without handing a page over: quick, and certain to succeed.
bool flash_stage_at_hand(uint32_t address, uint8_t count);
// True when a page written since the last call read back wrong: the answer
// to the record at hand reports it. Finishes a read-back under way, so call
// it only while the line is quiet (the host waits for an answer).
bool flash_take_failure(void);
// Hands the page still gathered over and waits until every page is written
// and read back; false when one of them read back wrong.
bool flash_finish(void);
// Forgets a gathered page without writing it; the pages handed over are
// written (their records were answered), their results forgotten.
void flash_discard(void);
// One step of the pages' work (the receiver's idle work). Takes a few cycles.
void flash_work(void);

// Writes bytes to the EEPROM; false when they reach beyond it or a byte
// reads back wrong.
bool eeprom_store(uint32_t address, const uint8_t *bytes, uint8_t count);
