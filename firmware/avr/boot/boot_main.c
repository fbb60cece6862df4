// The bootloader: takes Intel HEX files over UART0, record by record, into
// the application's flash or the EEPROM, then starts the application.
//
// The conversation, from this side of the line:
// - On entry (reset, or a jump from the application) it sends the active
//   character, and again whenever it hears the jump command.
// - It waits for the start sequence and answers the ready character with
//   "V" and its version, in one piece. Without a start sequence for
//   BOOT_WAIT_MS it starts the application, if there is one.
// - Before a download's first record, the EEPROM-write character says that
//   the file is for the EEPROM; a "!" right after it says that a flash file
//   follows it in the same download.
// - Records arrive as text from their start code ':', with or without line
//   ends. Each is answered as soon as it is checked and gathered: line
//   complete, checksum error (damaged: the host sends it again), or page
//   error (aimed at this bootloader or beyond the memory, or a flash page
//   handed over earlier that read back wrong: flash pages are written while
//   the next records arrive, so a failed page is reported by the next answer
//   after its read-back).
// - The end-of-file record is answered with file-complete-OK or
//   file-complete-with-errors, once the last page is written and read back.
//   After an EEPROM file announced with "!" the flash file follows; its end
//   answer covers both files, because a host may judge only the last one.
//   After a download without errors the application starts; otherwise the
//   bootloader waits for another download.

#include "../common/uart.h"
#include "hex_record.h"
#include "memory.h"
#include "protocol.h"

#include <avr/interrupt.h>
#include <avr/io.h>
#include <avr/wdt.h>
#include <stdbool.h>
#include <string.h>
#include <util/delay.h>

#ifndef BOOT_WAIT_MS
#define BOOT_WAIT_MS 1000
#endif

// The last bytes heard outside records, to find the sequences listened for.
static uint8_t heard[BOOT_LISTEN_MAX];
static uint8_t heard_count;

static void forget_heard(void)
{
    heard_count = 0;
}

static void hear(uint8_t byte)
{
    if (heard_count == sizeof heard) {
        memmove(heard, heard + 1, sizeof heard - 1);
        --heard_count;
    }
    heard[heard_count++] = byte;
}

static bool heard_last(const char *token)
{
    const uint8_t length = (uint8_t)strlen(token);
    return length > 0 && length <= heard_count && memcmp(heard + heard_count - length, token, length) == 0;
}

static void answer(const char *text)
{
    uart_puts(text);
}

// Jumps to the application's reset vector. The UART stays on: turning it off
// and on again is not needed, since the application sets it up anew.
static void start_application(void)
{
    // The host is still reading the end answer; what the application prints
    // at once should not arrive in the same read.
    _delay_ms(250);
#ifdef EIND
    // Above 128 KiB a call through a pointer reaches the part of the flash
    // EIND selects; the start-up code chose this bootloader's.
    EIND = 0;
#endif
    ((void (*)(void))0)();
}

// Waits for the start sequence. may_start_application: give up after
// BOOT_WAIT_MS of silence and start the application when there is one.
static void wait_for_start(bool may_start_application)
{
    forget_heard();
    for (;;) {
        uint8_t byte;
        if (!uart_get(&byte, BOOT_WAIT_MS)) {
            if (may_start_application && flash_has_application())
                start_application();
            continue;
        }
        hear(byte);
        if (heard_last(BOOT_START_SEQUENCE))
            return;
        if (heard_last(BOOT_JUMP_COMMAND))
            answer(BOOT_ACTIVE);
    }
}

typedef struct {
    bool first_file;      // the EEPROM announcement is taken only before the first file
    bool records_started; // a record of the current file has arrived
    bool eeprom;          // the current file goes to the EEPROM
    bool flash_follows;   // ... and a flash file comes after it
    bool errors;          // something was not written in this download
    uint32_t base;        // from the latest extended address record
} download;

static void start_download(download *d)
{
    flash_discard();
    memset(d, 0, sizeof *d);
    d->first_file = true;
    forget_heard();
    answer(BOOT_READY "V" BOOT_VERSION);
}

typedef enum { GO_ON, DOWNLOAD_ENDED } progress;

static progress end_file(download *d)
{
    if (!d->eeprom && !flash_finish())
        d->errors = true;
    answer(d->errors ? BOOT_FILE_ERRORS : BOOT_FILE_OK);
    if (d->eeprom && d->flash_follows) {
        const bool errors = d->errors;
        memset(d, 0, sizeof *d);
        d->errors = errors;
        return GO_ON;
    }
    return DOWNLOAD_ENDED;
}

// Answers a record that arrived whole. A flash page that read back wrong
// since the last answer turns it into a page error, whatever the record was:
// the host must not take the download for a success.
static void answer_record(download *d, bool stored)
{
    const bool page_failed = flash_take_failure();
    if (!stored || page_failed)
        d->errors = true;
    answer(stored && !page_failed ? BOOT_LINE_COMPLETE : BOOT_PAGE_ERROR);
}

static progress take_record(download *d, const hex_record *record)
{
    switch (record->type) {
    case RECORD_DATA: {
        const uint32_t address = d->base + record->offset;
        if (!d->eeprom && flash_stage_at_hand(address, record->length)) {
            // Gathering the bytes takes a few hundred cycles: the answer
            // goes first, while the host has nothing to send.
            answer_record(d, true);
            flash_stage(address, record->data, record->length);
            return GO_ON;
        }
        const bool stored = d->eeprom ? eeprom_store(address, record->data, record->length)
                                      : flash_stage(address, record->data, record->length);
        answer_record(d, stored);
        return GO_ON;
    }
    case RECORD_EXTENDED_SEGMENT:
    case RECORD_EXTENDED_LINEAR: {
        const uint32_t value = (uint32_t)record->data[0] << 8 | record->data[1];
        d->base = record->type == RECORD_EXTENDED_SEGMENT ? value << 4 : value << 16;
        answer_record(d, true);
        return GO_ON;
    }
    case RECORD_END_OF_FILE:
        return end_file(d);
    default:  // a start address: nothing to store on this chip
        answer_record(d, true);
        return GO_ON;
    }
}

// Runs one download from the ready answer on; returns whether it ended
// without errors. A new start sequence between records starts it over.
static bool receive_download(void)
{
    static hex_record record;
    download d;
    start_download(&d);
    for (;;) {
        uint8_t byte = uart_get_blocking();
        if (byte == ':') {
            record_status status;
            // A record cut short by the next start code: that start code
            // begins the next record at once.
            do {
                d.records_started = true;
                status = hex_record_read(&record);
                if (status != RECORD_OK) {
                    d.errors = true;
                    answer(BOOT_CHECKSUM_ERROR);
                } else if (take_record(&d, &record) == DOWNLOAD_ENDED) {
                    return !d.errors;
                }
            } while (status == RECORD_RESTARTED);
            continue;
        }
        if (d.first_file && !d.records_started && byte == BOOT_EEPROM_WRITE) {
            d.eeprom = true;
            continue;
        }
        if (d.first_file && !d.records_started && d.eeprom && byte == BOOT_FLASH_FOLLOWS) {
            d.flash_follows = true;
            continue;
        }
        hear(byte);
        if (heard_last(BOOT_START_SEQUENCE))
            start_download(&d);
        else if (heard_last(BOOT_JUMP_COMMAND))
            answer(BOOT_ACTIVE);
    }
}

int main(void)
{
    // An application may jump here with interrupts on, or reset through
    // the watchdog; neither may disturb the download.
    cli();
    MCUSR = 0;
    wdt_disable();
    uart_init();
    uart_set_idle_work(flash_work);
    answer(BOOT_ACTIVE);

    bool may_start_application = true;
    for (;;) {
        wait_for_start(may_start_application);
        if (receive_download() && flash_has_application())
            start_application();
        // After a failed download the application may be half written: stay.
        may_start_application = false;
    }
}
