#pragma once
// One Intel HEX record, read from the line as it arrives.

#include <stdbool.h>
#include <stdint.h>

enum {
    RECORD_DATA = 0x00,
    RECORD_END_OF_FILE = 0x01,
    RECORD_EXTENDED_SEGMENT = 0x02,
    RECORD_START_SEGMENT = 0x03,
    RECORD_EXTENDED_LINEAR = 0x04,
    RECORD_START_LINEAR = 0x05,
};

typedef struct {
    uint8_t length;
    uint16_t offset;
    uint8_t type;
    uint8_t data[255];
} hex_record;

typedef enum {
    RECORD_OK,        // complete, checksum and form right
    RECORD_DAMAGED,   // a wrong checksum, a character that is no hex digit, an unknown type or form
    RECORD_SILENT,    // the line went quiet in the middle of the record
    RECORD_RESTARTED, // a new start code came before the record was complete
} record_status;

// Reads the rest of a record whose start code ':' has just arrived. On
// RECORD_RESTARTED the next record's start code has been taken already.
record_status hex_record_read(hex_record *record);
