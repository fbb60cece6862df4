#include "memory.h"

#include <avr/boot.h>
#include <avr/eeprom.h>
#include <avr/io.h>
#include <avr/pgmspace.h>
#include <string.h>

#define NO_PAGE 0xFFFFFFFFUL

static uint8_t page_bytes[SPM_PAGESIZE];
static uint32_t page_address = NO_PAGE;

bool flash_has_application(void)
{
    return pgm_read_word(0) != 0xFFFF;
}

static bool page_matches_flash(void)
{
    for (uint16_t i = 0; i < SPM_PAGESIZE; ++i) {
        if (pgm_read_byte(page_address + i) != page_bytes[i])
            return false;
    }
    return true;
}

// Erases the page, fills the chip's page buffer, writes it and reads it back.
// A page that already holds these bytes is left alone: a write costs time
// and wears the flash.
static bool write_page(void)
{
    if (page_matches_flash())
        return true;
    boot_page_erase(page_address);
    boot_spm_busy_wait();
    for (uint16_t i = 0; i < SPM_PAGESIZE; i += 2)
        boot_page_fill(page_address + i, (uint16_t)page_bytes[i] | (uint16_t)page_bytes[i + 1] << 8);
    boot_page_write(page_address);
    boot_spm_busy_wait();
    // The application section cannot be read while it is being written; it
    // must be enabled again before the read-back.
    boot_rww_enable();
    return page_matches_flash();
}

bool flash_finish(void)
{
    if (page_address == NO_PAGE)
        return true;
    const bool written = write_page();
    page_address = NO_PAGE;
    return written;
}

void flash_discard(void)
{
    page_address = NO_PAGE;
}

bool flash_stage(uint32_t address, const uint8_t *bytes, uint8_t count)
{
    // The bootloader never overwrites itself: its section is off limits, as
    // is everything beyond the flash.
    if (address + count > BOOT_START)
        return false;
    bool written = true;
    for (uint8_t i = 0; i < count; ++i) {
        const uint32_t at = address + i;
        const uint32_t page = at & ~(uint32_t)(SPM_PAGESIZE - 1);
        if (page != page_address) {
            if (!flash_finish())
                written = false;
            page_address = page;
            memcpy_P(page_bytes, (const void *)(uint16_t)page, SPM_PAGESIZE);
        }
        page_bytes[at - page] = bytes[i];
    }
    return written;
}

bool eeprom_store(uint32_t address, const uint8_t *bytes, uint8_t count)
{
    if (address + count > EEPROM_SIZE)
        return false;
    for (uint8_t i = 0; i < count; ++i) {
        uint8_t *cell = (uint8_t *)(uint16_t)(address + i);
        // Only bytes that change are written: a write takes 3.4 ms.
        eeprom_update_byte(cell, bytes[i]);
        if (eeprom_read_byte(cell) != bytes[i])
            return false;
    }
    return true;
}
