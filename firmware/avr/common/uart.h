#pragma once
// UART0 of the ATmega328P or ATmega2560 by polling: the bootloader runs with
// interrupts off, and the demo application needs nothing more.

#include <stdbool.h>
#include <stdint.h>

// 8 data bits, no parity, 1 stop bit at UART_BAUD (set by the build).
void uart_init(void);
void uart_put(uint8_t byte);
void uart_puts(const char *text);
// Waits up to timeout_ms (at least) for a byte; false when none came.
bool uart_get(uint8_t *byte, uint16_t timeout_ms);
// Waits as long as it takes.
uint8_t uart_get_blocking(void);
// Work done between looks at the receiver while a wait lasts: it must be
// over within a few microseconds, or bytes arriving at full rate are lost.
void uart_set_idle_work(void (*work)(void));
