// A program for the emulated chip's self-programming, run from the boot
// section: each build (-DPROBE=...) does one thing a bootloader does, right
// or wrong, and says on the UART what it saw.
//
//   PROBE_TIMING     erases a page of the application's section and counts
//                    its polls of the busy bit (the chip runs on meanwhile),
//                    then a page of the boot section (the chip halts: none);
//                    prints "polls <rww> <nrww>"
//   PROBE_READ       reads the application's section while it is locked
//   PROBE_RUN        jumps into the application's section while it is locked
//   PROBE_TWICE      asks for a second erase while the first runs (the chip
//                    ignores it), then unlocks; prints "done"

#include "../../../firmware/avr/common/flash_read.h"
#include "../../../firmware/avr/common/uart.h"

#include <avr/boot.h>
#include <avr/pgmspace.h>
#include <stdint.h>
#include <util/delay.h>

#define PROBE_TIMING 0
#define PROBE_READ 1
#define PROBE_RUN 2
#define PROBE_TWICE 3

// Pages far from this program: one in the application's section, one at the
// top of the boot section. On a chip with more than 64 KiB, past 64 KiB:
// reached through RAMPZ.
#if FLASHEND > 0xFFFF
#define RWW_PAGE 0x20000UL
#define OTHER_RWW_PAGE 0x20100UL
#define NRWW_PAGE 0x3FF00UL
#else
#define RWW_PAGE 0x0100
#define OTHER_RWW_PAGE 0x0180
#define NRWW_PAGE 0x7F80
#endif

__attribute__((unused)) static void put_hex16(uint16_t value)
{
    for (int8_t shift = 12; shift >= 0; shift -= 4) {
        const uint8_t digit = (uint8_t)(value >> shift) & 0x0F;
        uart_put((uint8_t)(digit < 10 ? '0' + digit : 'a' + digit - 10));
    }
}

__attribute__((unused)) static uint16_t polls_while_busy(void)
{
    uint16_t polls = 0;
    while (SPMCSR & _BV(SPMEN)) {
        if (polls < 0xFFFF)
            ++polls;
    }
    return polls;
}

int main(void)
{
    uart_init();
    // A moment for the test to see the emulator's line before a probe that
    // stops the chip ends the emulator.
    _delay_ms(200);
    boot_page_erase(RWW_PAGE);
#if PROBE == PROBE_TIMING
    const uint16_t rww = polls_while_busy();
    boot_rww_enable();
    boot_page_erase(NRWW_PAGE);
    const uint16_t nrww = polls_while_busy();
    uart_puts("polls ");
    put_hex16(rww);
    uart_put(' ');
    put_hex16(nrww);
    uart_puts("\r\n");
#elif PROBE == PROBE_READ
    boot_spm_busy_wait();
    uart_put(flash_read_byte(RWW_PAGE));
#elif PROBE == PROBE_RUN
    boot_spm_busy_wait();
    ((void (*)(void))0)();
#elif PROBE == PROBE_TWICE
    boot_page_erase(OTHER_RWW_PAGE);
    boot_spm_busy_wait();
    boot_rww_enable();
    uart_puts("done\r\n");
#endif
    for (;;) {
    }
}
