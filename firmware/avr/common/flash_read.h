#pragma once
// Reading a byte of the flash at any address the chip has.

#include <avr/pgmspace.h>

#if FLASHEND > 0xFFFF
// The flash reaches past 64 KiB, beyond the Z pointer: read through RAMPZ
// and ELPM.
#define flash_read_byte(address) pgm_read_byte_far(address)
#else
#define flash_read_byte(address) pgm_read_byte((uint16_t)(address))
#endif
