#include "memory.h"

#include "../common/flash_read.h"

#include <avr/boot.h>
#include <avr/eeprom.h>
#include <avr/io.h>
#include <avr/pgmspace.h>
#include <string.h>

#if FLASHEND > 0xFFFF
// The flash reaches past 64 KiB: page addresses are wider than the Z
// pointer (avr/boot.h's page operations set RAMPZ themselves on such a chip).
typedef uint32_t flash_address;
#else
// The application's flash lies below 64 KiB: page addresses and the loops
// over them are 16 bits wide.
typedef uint16_t flash_address;
#endif

// Pages handed over and not yet written and read back. A record of 255 bytes
// can complete two pages: both wait here while the line goes on, and the
// page the record starts is gathered meanwhile.
#define QUEUE_LENGTH 3

static uint8_t buffers[QUEUE_LENGTH + 1][SPM_PAGESIZE];

// The page being gathered, and which of its bytes the file gave: those whose
// mark is the page's own (a new mark for each page spares clearing them).
static uint8_t *gathering = buffers[QUEUE_LENGTH];
static flash_address gathering_address;
static bool gathering_any;
static uint8_t given[SPM_PAGESIZE];
static uint8_t given_mark;
static uint16_t given_count;

// The pages handed over, oldest first: the first is the one the chip works
// on. Each is whole (bytes the file did not give already taken from the
// flash).
static struct {
    uint8_t *bytes;
    flash_address address;
} queue[QUEUE_LENGTH] = {{buffers[0], 0}, {buffers[1], 0}, {buffers[2], 0}};
static uint8_t queued;

// What the chip does with the first page of the queue.
static enum {
    PAGE_COMPARING,  // comparing with the flash: a page that holds these bytes is not written
    PAGE_FILLING,    // filling the chip's page buffer
    PAGE_ERASING,    // its erase runs (the page buffer keeps its bytes)
    PAGE_ERASED,     // ready for its write
    PAGE_WRITING,    // its write runs
    PAGE_VERIFYING,  // written, the section readable again: being read back
} first_state;
static uint16_t first_done;  // bytes compared, filled or read back so far
// A write can only clear bits: the page needs its erase (4.5 ms) only when
// a bit must go from 0 to 1. A blank chip's pages never do.
static bool first_needs_erase;
static bool first_differs;

// A page written since the last report read back wrong.
static bool failed;

static bool spm_busy(void)
{
    return (SPMCSR & _BV(SPMEN)) != 0;
}

// Bytes compared, filled or read back in one step of idle work: a few
// cycles each, so that a step is over well within a character time at the
// fastest rate (160 cycles at 1000000 baud). Reads through RAMPZ with 32-bit
// addresses take twice as long.
#if FLASHEND > 0xFFFF
#define STEP 4
#else
#define STEP 8
#endif

static void drop_first(void)
{
    uint8_t *const bytes = queue[0].bytes;
    for (uint8_t i = 1; i < queued; ++i)
        queue[i - 1] = queue[i];
    --queued;
    queue[queued].bytes = bytes;
    first_state = PAGE_COMPARING;
    first_done = 0;
    first_needs_erase = false;
    first_differs = false;
}

void flash_work(void)
{
    if (queued == 0)
        return;
    const flash_address address = queue[0].address;
    const uint8_t *const bytes = queue[0].bytes;
    switch (first_state) {
    case PAGE_COMPARING: {
        const uint16_t end = first_done + STEP;
        for (; first_done < end; ++first_done) {
            const uint8_t held = flash_read_byte(address + first_done);
            if (held != bytes[first_done])
                first_differs = true;
            if ((held & bytes[first_done]) != bytes[first_done])
                first_needs_erase = true;
        }
        if (first_done < SPM_PAGESIZE)
            break;
        first_done = 0;
        if (first_differs)
            first_state = PAGE_FILLING;
        else
            drop_first();  // nothing to write
        break;
    }
    case PAGE_FILLING: {
        // Self-programming waits for an EEPROM write to end.
        if (EECR & _BV(EEPE))
            break;
        const uint16_t end = first_done + STEP;
        for (; first_done < end; first_done += 2) {
            boot_page_fill(address + first_done,
                           (uint16_t)bytes[first_done] | (uint16_t)bytes[first_done + 1] << 8);
        }
        if (first_done == SPM_PAGESIZE) {
            if (first_needs_erase) {
                boot_page_erase(address);
                first_state = PAGE_ERASING;
            } else {
                first_state = PAGE_ERASED;
            }
        }
        break;
    }
    case PAGE_ERASING:
    case PAGE_ERASED:
        if (!spm_busy()) {
            boot_page_write(address);
            first_state = PAGE_WRITING;
        }
        break;
    case PAGE_WRITING:
        if (!spm_busy()) {
            // The application section cannot be read while it is being
            // written; it must be enabled again before the read-back.
            boot_rww_enable();
            first_done = 0;
            first_state = PAGE_VERIFYING;
        }
        break;
    case PAGE_VERIFYING: {
        if (spm_busy())
            break;
        const uint16_t end = first_done + STEP;
        for (; first_done < end; ++first_done) {
            if (flash_read_byte(address + first_done) != bytes[first_done])
                failed = true;
        }
        if (first_done == SPM_PAGESIZE)
            drop_first();
        break;
    }
    }
}

// Works until no more than `left` pages wait. With none left, the
// application's section can be read and the chip's page buffer is free.
static void settle_to(uint8_t left)
{
    while (queued > left)
        flash_work();
}

static void settle(void)
{
    settle_to(0);
}

// Puts the gathered page in the queue, waiting for room. Bytes the file did
// not give are taken from the flash first, which can be read only once the
// queue is empty: the file's first and last pages, and pages around gaps in
// it, wait for the pages before them.
static void hand_over(void)
{
    if (!gathering_any)
        return;
    gathering_any = false;
    if (given_count < SPM_PAGESIZE) {
        settle();
        for (uint16_t i = 0; i < SPM_PAGESIZE; ++i) {
            if (given[i] != given_mark)
                gathering[i] = flash_read_byte(gathering_address + i);
        }
    }
    settle_to(QUEUE_LENGTH - 1);
    uint8_t *const free_buffer = queue[queued].bytes;
    queue[queued].bytes = gathering;
    queue[queued].address = gathering_address;
    ++queued;
    gathering = free_buffer;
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
    if (queued > 0 && first_state == PAGE_VERIFYING)
        settle_to(queued - 1);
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

// Gathering takes some 15 cycles a byte. After the answer the next record
// comes at once: at 1000000 baud a character every 160 cycles, of which the
// UART holds three. Longer records are gathered before the answer (a
// 256-byte page holds a whole record of 255 bytes).
#define QUICK_STAGE_MAX 32

bool flash_stage_at_hand(uint32_t address, uint8_t count)
{
    // The page being gathered lies below the bootloader: bytes within it
    // are in bounds. A page never crosses a 64 KiB boundary: with the upper
    // parts equal, 16-bit arithmetic does (this is on the way to the answer).
    if (!gathering_any || count > QUICK_STAGE_MAX
        || (uint16_t)(address >> 16) != (uint16_t)((uint32_t)gathering_address >> 16))
        return false;
    const uint16_t offset = (uint16_t)address - (uint16_t)gathering_address;  // large when below the page
    return offset < SPM_PAGESIZE && count <= SPM_PAGESIZE - offset;
}

bool flash_stage(uint32_t address, const uint8_t *bytes, uint8_t count)
{
    // The bootloader never overwrites itself: its section is off limits, as
    // is everything beyond the flash.
    // (Compared so that an address near the top of the 32-bit range cannot
    // wrap around to the bottom of the flash.)
    if (address >= BOOT_START || count > BOOT_START - address)
        return false;
    flash_address at = (flash_address)address;
    while (count > 0) {
        const flash_address page = at & (flash_address) ~(SPM_PAGESIZE - 1);
        if (!gathering_any || page != gathering_address) {
            hand_over();
            start_page(page);
        }
        // The bytes within this page, by 16-bit offsets and pointers.
        const uint16_t offset = (uint16_t)(at - page);
        const uint8_t piece = SPM_PAGESIZE - offset < count ? (uint8_t)(SPM_PAGESIZE - offset) : count;
        uint8_t *to = gathering + offset;
        uint8_t *mark = given + offset;
        for (uint8_t i = piece; i > 0; --i) {
            *to++ = *bytes++;
            if (*mark != given_mark) {
                *mark = given_mark;
                ++given_count;
            }
            ++mark;
        }
        at += piece;
        count -= piece;
    }
    return true;
}

bool eeprom_store(uint32_t address, const uint8_t *bytes, uint8_t count)
{
    if (address >= EEPROM_SIZE || count > EEPROM_SIZE - address)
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
