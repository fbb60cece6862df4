#include "memory.h"

#include <avr/boot.h>
#include <avr/eeprom.h>
#include <avr/io.h>
#include <avr/pgmspace.h>
#include <string.h>

// The application's flash lies below 64 KiB on this chip: page addresses
// and the loops over them are 16 bits wide.
typedef uint16_t flash_address;

// The page being gathered, and which of its bytes the file gave.
static uint8_t gathering_buffer[SPM_PAGESIZE];
static uint8_t given[SPM_PAGESIZE];
static uint8_t *gathering = gathering_buffer;
static flash_address gathering_address;
static bool gathering_any;

// The page handed over to the chip, kept to read it back.
static uint8_t writing_buffer[SPM_PAGESIZE];
static uint8_t *writing = writing_buffer;
static flash_address writing_address;
static uint16_t verified;  // bytes read back so far

static enum {
    PAGE_NONE,       // no page handed over, or it has been read back
    PAGE_ERASING,    // its erase runs; the chip's page buffer holds its bytes
    PAGE_WRITING,    // its write runs
    PAGE_VERIFYING,  // written, the section readable again: being read back
} writing_state;

// A page written since the last report read back wrong.
static bool failed;

static bool spm_busy(void)
{
    return (SPMCSR & _BV(SPMEN)) != 0;
}

// Bytes read back in one step of idle work: a few cycles each.
#define VERIFY_STEP 4

void flash_work(void)
{
    switch (writing_state) {
    case PAGE_ERASING:
        if (!spm_busy()) {
            boot_page_write(writing_address);
            writing_state = PAGE_WRITING;
        }
        break;
    case PAGE_WRITING:
        if (!spm_busy()) {
            // The application section cannot be read while it is being
            // written; it must be enabled again before the read-back.
            boot_rww_enable();
            verified = 0;
            writing_state = PAGE_VERIFYING;
        }
        break;
    case PAGE_VERIFYING:
        if (spm_busy())
            break;
        for (uint8_t i = 0; i < VERIFY_STEP && verified < SPM_PAGESIZE; ++i, ++verified) {
            if (pgm_read_byte(writing_address + verified) != writing[verified])
                failed = true;
        }
        if (verified == SPM_PAGESIZE)
            writing_state = PAGE_NONE;
        break;
    case PAGE_NONE:
        break;
    }
}

// Brings the page handed over to its end, read back. Afterwards the
// application's section can be read, and the chip's page buffer is free.
static void settle(void)
{
    while (writing_state != PAGE_NONE)
        flash_work();
}

// Hands the gathered page over: the bytes the file did not give are taken
// from the flash, the chip's page buffer is filled (before the erase, which
// leaves it alone) and the erase starts. A page that already holds these
// bytes is left alone: a write costs time and wears the flash.
static void hand_over(void)
{
    if (!gathering_any)
        return;
    gathering_any = false;
    settle();
    const flash_address address = gathering_address;
    bool changes = false;
    for (uint16_t i = 0; i < SPM_PAGESIZE; ++i) {
        const uint8_t held = pgm_read_byte(address + i);
        if (!given[i])
            gathering[i] = held;
        else if (gathering[i] != held)
            changes = true;
    }
    if (!changes)
        return;
    // Self-programming waits for an EEPROM write to end.
    eeprom_busy_wait();
    for (uint16_t i = 0; i < SPM_PAGESIZE; i += 2)
        boot_page_fill(address + i, (uint16_t)gathering[i] | (uint16_t)gathering[i + 1] << 8);
    boot_page_erase(address);
    uint8_t *const full = gathering;
    gathering = writing;
    writing = full;
    writing_address = address;
    writing_state = PAGE_ERASING;
}

bool flash_has_application(void)
{
    settle();
    return pgm_read_word(0) != 0xFFFF;
}

bool flash_take_failure(void)
{
    if (writing_state == PAGE_VERIFYING)
        settle();
    const bool result = failed;
    failed = false;
    return result;
}

bool flash_finish(void)
{
    hand_over();
    settle();
    const bool result = !failed;
    failed = false;
    return result;
}

void flash_discard(void)
{
    gathering_any = false;
    settle();
    failed = false;
}

bool flash_stage(uint32_t address, const uint8_t *bytes, uint8_t count)
{
    // The bootloader never overwrites itself: its section is off limits, as
    // is everything beyond the flash.
    if (address + count > BOOT_START)
        return false;
    flash_address at = (flash_address)address;
    while (count > 0) {
        const flash_address page = at & (flash_address) ~(SPM_PAGESIZE - 1);
        if (!gathering_any || page != gathering_address) {
            hand_over();
            gathering_address = page;
            gathering_any = true;
            memset(given, 0, sizeof given);
        }
        const uint16_t offset = at - page;
        const uint8_t part = SPM_PAGESIZE - offset < count ? (uint8_t)(SPM_PAGESIZE - offset) : count;
        memcpy(gathering + offset, bytes, part);
        memset(given + offset, 1, part);
        at += part;
        bytes += part;
        count -= part;
    }
    return true;
}

bool eeprom_store(uint32_t address, const uint8_t *bytes, uint8_t count)
{
    if (address + count > EEPROM_SIZE)
        return false;
    // The EEPROM is not written while the flash is.
    settle();
    for (uint8_t i = 0; i < count; ++i) {
        uint8_t *cell = (uint8_t *)(uint16_t)(address + i);
        // Only bytes that change are written: a write takes 3.4 ms.
        eeprom_update_byte(cell, bytes[i]);
        if (eeprom_read_byte(cell) != bytes[i])
            return false;
    }
    return true;
}
