#include "flash_crc.h"

#include "../common/flash_read.h"

#include <avr/pgmspace.h>

// Four bits at a time: a 64-byte table, and a 28 KiB flash takes about
// 70 ms at 16 MHz instead of 300 ms bit by bit. The table is read with LPM:
// it must lie in the first 64 KiB, as the linker puts this file's constant
// data before the demo's filler.
static const uint32_t nibble_table[16] PROGMEM = {
    0x00000000, 0x1DB71064, 0x3B6E20C8, 0x26D930AC, 0x76DC4190, 0x6B6B51F4, 0x4DB26158, 0x5005713C,
    0xEDB88320, 0xF00F9344, 0xD6D6A3E8, 0xCB61B38C, 0x9B64C2B0, 0x86D3D2D4, 0xA00AE278, 0xBDBDF21C,
};

uint32_t flash_crc32(uint32_t end)
{
    uint32_t crc = 0xFFFFFFFF;
    for (uint32_t address = 0; address < end; ++address) {
        crc ^= flash_read_byte(address);
        crc = (crc >> 4) ^ pgm_read_dword(&nibble_table[crc & 0x0F]);
        crc = (crc >> 4) ^ pgm_read_dword(&nibble_table[crc & 0x0F]);
    }
    return ~crc;
}
