#include "memory.h"

#include <avr/boot.h>
#include <avr/eeprom.h>
#include <avr/io.h>
#include <avr/pgmspace.h>
#include <string.h>

// The application's flash lies below 64 KiB on this chip: page addresses
// and the loops over them are 16 bits wide.
typedef uint16_t flash_address;

// The page being gathered, and which of its bytes the file gave: those whose
// mark is the page's own (a new mark for each page spares clearing them).
static uint8_t gathering_buffer[SPM_PAGESIZE];
static uint8_t given[SPM_PAGESIZE];
static uint8_t given_mark;
static uint16_t given_count;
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
// bytes is left alone: a write costs time and wears the flash. The host
// waits for an answer meanwhile: a page the file gave whole, the usual case,
// takes the quick way.
static void hand_over(void)
{
    if (!gathering_any)
        return;
    gathering_any = false;
    settle();
    const flash_address address = gathering_address;
    if (given_count < SPM_PAGESIZE) {
        for (uint16_t i = 0; i < SPM_PAGESIZE; ++i) {
            if (given[i] != given_mark)
                gathering[i] = pgm_read_byte(address + i);
        }
    }
    if (memcmp_P(gathering, (const void *)address, SPM_PAGESIZE) == 0)
        return;
    // Self-programming waits for an EEPROM write to end.
    eeprom_busy_wait();
    const uint8_t *byte = gathering;
    for (uint16_t i = 0; i < SPM_PAGESIZE; i += 2, byte += 2)
        boot_page_fill(address + i, (uint16_t)byte[0] | (uint16_t)byte[1] << 8);
    boot_page_erase(address);
    uint8_t *const full = gathering;
    gathering = writing;
    writing = full;
    writing_address = address;
    writing_state = PAGE_ERASING;
}

// Starts gathering the page at address, none of its bytes given yet.
static void start_page(flash_address address)
{
    if (++given_mark == 0) {
        memset(given, 0, sizeof given);
        given_mark = 1;
    }
    given_count = 0;
    gathering_address = address;
    gathering_any = true;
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

bool flash_stage_at_hand(uint32_t address, uint8_t count)
{
    if (!gathering_any || address + count > BOOT_START)
        return false;
    const flash_address at = (flash_address)address;
    return (at & (flash_address) ~(SPM_PAGESIZE - 1)) == gathering_address
        && (at + count - 1) / SPM_PAGESIZE == at / SPM_PAGESIZE;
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
            start_page(page);
        }
        const uint16_t offset = at - page;
        gathering[offset] = *bytes;
        if (given[offset] != given_mark) {
            given[offset] = given_mark;
            ++given_count;
        }
        ++at;
        ++bytes;
        --count;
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
