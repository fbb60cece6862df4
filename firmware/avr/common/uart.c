#include "uart.h"

#include <avr/io.h>
#include <util/delay.h>

#ifndef UART_BAUD
#define UART_BAUD 115200UL
#endif

// With the double-speed setting the divider's rounding error at 115200 baud
// and 16 MHz is 2.1 % instead of 3.5 %, which a host's UART tolerates.
#define UART_DIVIDER ((F_CPU + UART_BAUD * 4UL) / (UART_BAUD * 8UL) - 1UL)

void uart_init(void)
{
    UBRR0H = (uint8_t)(UART_DIVIDER >> 8);
    UBRR0L = (uint8_t)UART_DIVIDER;
    // Clearing the status register as well leaves the transmitter ready
    // however the previous program left it (UDRE0 is read-only and stays set).
    UCSR0A = _BV(U2X0);
    UCSR0C = _BV(UCSZ01) | _BV(UCSZ00);
    UCSR0B = _BV(RXEN0) | _BV(TXEN0);
}

void uart_put(uint8_t byte)
{
    while (!(UCSR0A & _BV(UDRE0))) {
    }
    UDR0 = byte;
}

void uart_puts(const char *text)
{
    while (*text)
        uart_put((uint8_t)*text++);
}

bool uart_get(uint8_t *byte, uint16_t timeout_ms)
{
    // Polled in steps of 10 µs: short against a character time (87 µs at
    // 115200 baud), so a waiting byte is taken long before the next arrives.
    for (uint16_t ms = 0; ms < timeout_ms; ++ms) {
        for (uint8_t step = 0; step < 100; ++step) {
            if (UCSR0A & _BV(RXC0)) {
                *byte = UDR0;
                return true;
            }
            _delay_us(10);
        }
    }
    return false;
}

uint8_t uart_get_blocking(void)
{
    while (!(UCSR0A & _BV(RXC0))) {
    }
    return UDR0;
}
