#include "question.h"

#include "../common/flash_read.h"
#include "../common/uart.h"
#include "hex_record.h"
#include "memory.h"
#include "protocol.h"

#include <avr/eeprom.h>
#include <stdbool.h>

// A host sends a question in one piece, as it does a record.
#define QUESTION_SILENCE_MS 1000
#define QUESTION_DIGITS_MAX 8

// Reads 1 to 8 hex digits and the character that ends them, which must be
// `end`; false otherwise, or after a second of silence.
static bool read_number(uint32_t *value, uint8_t end)
{
    *value = 0;
    for (uint8_t digits = 0;; ++digits) {
        uint8_t c;
        if (!uart_get(&c, QUESTION_SILENCE_MS))
            return false;
        if (c == end && digits > 0)
            return true;
        const int8_t digit = hex_digit(c);
        if (digit < 0 || digits == QUESTION_DIGITS_MAX)
            return false;
        *value = *value << 4 | (uint8_t)digit;
    }
}

// CRC-32 as zip computes it, bit by bit: the demo application's table of
// 64 bytes and its code do not fit in the boot section beside the rest.
static uint32_t crc32_update(uint32_t crc, uint8_t byte)
{
    crc ^= byte;
    for (uint8_t bit = 8; bit > 0; --bit)
        crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320UL : crc >> 1;
    return crc;
}

// The range asked for, in bounds: the whole flash (this bootloader
// included) or the whole EEPROM.
static bool read_question(uint8_t *memory, uint32_t *start, uint32_t *length)
{
    if (!uart_get(memory, QUESTION_SILENCE_MS) || !read_number(start, ',') || !read_number(length, '\r'))
        return false;
    const uint32_t size = *memory == 'E' ? EEPROM_SIZE : FLASHEND + 1UL;
    return (*memory == 'E' || *memory == 'F') && *start <= size && *length <= size - *start;
}

void question_answer(void)
{
    uint8_t memory;
    uint32_t start;
    uint32_t length;
    if (!read_question(&memory, &start, &length)) {
        uart_puts(BOOT_QUESTION "?\r\n");
        return;
    }
    if (memory == 'F')
        flash_settle();
    uint32_t crc = 0xFFFFFFFFUL;
    for (; length > 0; ++start, --length) {
        const uint8_t byte =
            memory == 'E' ? eeprom_read_byte((const uint8_t *)(uint16_t)start) : flash_read_byte(start);
        crc = crc32_update(crc, byte);
    }
    crc = ~crc;
    uart_puts(BOOT_QUESTION);
    for (uint8_t i = 8; i > 0; --i) {
        const uint8_t nibble = (uint8_t)(crc >> 28);
        uart_put((uint8_t)(nibble < 10 ? '0' + nibble : 'A' - 10 + nibble));
        crc <<= 4;
    }
    uart_puts("\r\n");
}
