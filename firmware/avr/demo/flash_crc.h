#pragma once
#include <stdint.h>

// CRC-32 (the one of zip and Ethernet: reflected, polynomial 0x04C11DB7,
// start and final XOR 0xFFFFFFFF) of the flash from address 0 up to end.
uint32_t flash_crc32(uint32_t end);
