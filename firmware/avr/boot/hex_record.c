#include "hex_record.h"

#include "../common/uart.h"

// A host sends each record in one piece; a record that stops arriving for
// this long is lost, and the answer lets the host send it again.
#define RECORD_SILENCE_MS 1000

static int8_t hex_digit(uint8_t c)
{
    if (c >= '0' && c <= '9')
        return (int8_t)(c - '0');
    if (c >= 'A' && c <= 'F')
        return (int8_t)(c - 'A' + 10);
    if (c >= 'a' && c <= 'f')
        return (int8_t)(c - 'a' + 10);
    return -1;
}

// Reads one byte written as two hex digits; the sum collects the checksum.
static record_status read_byte(uint8_t *value, uint8_t *sum)
{
    uint8_t result = 0;
    for (uint8_t i = 0; i < 2; ++i) {
        uint8_t c;
        if (!uart_get(&c, RECORD_SILENCE_MS))
            return RECORD_SILENT;
        if (c == ':')
            return RECORD_RESTARTED;
        const int8_t digit = hex_digit(c);
        if (digit < 0)
            return RECORD_DAMAGED;
        result = (uint8_t)((result << 4) | (uint8_t)digit);
    }
    *value = result;
    *sum = (uint8_t)(*sum + result);
    return RECORD_OK;
}

static bool form_is_right(const hex_record *record)
{
    switch (record->type) {
    case RECORD_DATA:
        return true;
    case RECORD_END_OF_FILE:
        return record->length == 0;
    case RECORD_EXTENDED_SEGMENT:
    case RECORD_EXTENDED_LINEAR:
        return record->length == 2;
    case RECORD_START_SEGMENT:
    case RECORD_START_LINEAR:
        return record->length == 4;
    default:
        return false;
    }
}

record_status hex_record_read(hex_record *record)
{
    uint8_t sum = 0;
    uint8_t high, low, checksum;
    record_status status;
    if ((status = read_byte(&record->length, &sum)) != RECORD_OK
        || (status = read_byte(&high, &sum)) != RECORD_OK
        || (status = read_byte(&low, &sum)) != RECORD_OK
        || (status = read_byte(&record->type, &sum)) != RECORD_OK)
        return status;
    record->offset = (uint16_t)((uint16_t)high << 8 | low);
    for (uint16_t i = 0; i < record->length; ++i) {
        if ((status = read_byte(&record->data[i], &sum)) != RECORD_OK)
            return status;
    }
    if ((status = read_byte(&checksum, &sum)) != RECORD_OK)
        return status;
    // The checksum is the two's complement of the other bytes' sum, so all
    // bytes together sum to zero.
    if (sum != 0 || !form_is_right(record))
        return RECORD_DAMAGED;
    return RECORD_OK;
}
