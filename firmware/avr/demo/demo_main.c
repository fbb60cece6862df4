// The demo application: reports on its own memories, then waits for the jump
// command and hands over to the bootloader.
//
// Its one line, sent at start:
//   tarnwick-demo: flash crc32 1a2b3c4d, eeprom "text"
// The CRC covers the application's whole part of the flash (0 up to the
// bootloader, blank bytes included), so it shows whether the flash holds
// exactly what a HEX file gives; the text is what the EEPROM holds from
// address 0 up to its first NUL or blank byte.

#include "../common/uart.h"
#include "flash_crc.h"

#include <avr/eeprom.h>
#include <avr/interrupt.h>
#include <avr/io.h>
#include <stdint.h>

#ifndef BOOT_START
#define BOOT_START 0x7000UL
#endif
#ifndef DEMO_JUMP_COMMAND
#define DEMO_JUMP_COMMAND '$'
#endif
#define TEXT_MAX 64

// What the EEPROM holds when it is written from this program's own EEPROM
// file.
__attribute__((used)) static const char greeting[] EEMEM = "Hello from the demo application's EEPROM";

static void put_hex32(uint32_t value)
{
    for (int8_t shift = 28; shift >= 0; shift -= 4) {
        const uint8_t digit = (uint8_t)(value >> shift) & 0x0F;
        uart_put((uint8_t)(digit < 10 ? '0' + digit : 'a' + digit - 10));
    }
}

static void put_eeprom_text(void)
{
    for (uint16_t i = 0; i < TEXT_MAX; ++i) {
        const uint8_t c = eeprom_read_byte((const uint8_t *)i);
        if (c == 0x00 || c == 0xFF)
            break;
        uart_put(c >= 0x20 && c < 0x7F && c != '"' ? c : '.');
    }
}

int main(void)
{
    uart_init();
    uart_puts("tarnwick-demo: flash crc32 ");
    put_hex32(flash_crc32(BOOT_START));
    uart_puts(", eeprom \"");
    put_eeprom_text();
    uart_puts("\"\r\n");

    for (;;) {
        if (uart_get_blocking() == (uint8_t)DEMO_JUMP_COMMAND) {
            cli();
            // Function pointers hold word addresses on this chip, 16 bits
            // of them; above 128 KiB, EIND gives the bits beyond.
#ifdef EIND
            EIND = (uint8_t)(BOOT_START / 2 >> 16);
#endif
            ((void (*)(void))(uint16_t)(BOOT_START / 2))();
        }
    }
}
