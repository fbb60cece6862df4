#include "uart.h"

#include <avr/io.h>
#include <util/delay.h>

#ifndef UART_BAUD
#define UART_BAUD 115200UL
#endif

// The double-speed setting halves the divider's rounding error: 2.1 % instead
// of 3.5 % at 115200 baud and 16 MHz, which a host's UART tolerates, and it
// makes 250000, 500000 and 1000000 baud exact at 16 MHz.
#define UART_DIVIDER ((F_CPU + UART_BAUD * 4UL) / (UART_BAUD * 8UL) - 1UL)
#define UART_ACTUAL_BAUD (F_CPU / (8UL * (UART_DIVIDER + 1UL)))
#define UART_ERROR_PERMILLE \
    ((UART_ACTUAL_BAUD > UART_BAUD ? UART_ACTUAL_BAUD - UART_BAUD : UART_BAUD - UART_ACTUAL_BAUD) * 1000UL / UART_BAUD)
#if UART_DIVIDER > 4095
#error "UART_BAUD is too low for this clock"
#endif
#if UART_ERROR_PERMILLE > 25
#error "UART_BAUD cannot be made from this clock within 2.5 %"
#endif

// Between two looks at the receiver: short against a character time (10 µs
// at 1000000 baud), and the receiver holds two bytes besides the one on
// the line.
#define POLL_STEP_US 2
#define POLL_STEPS_PER_MS (1000 / POLL_STEP_US)

static void (*idle_work)(void);

void uart_init(void)
{
    // The double-speed bit first: a UART model (and a careful reading of
    // the data sheet) takes the divisor for the speed set when it is written.
    // Clearing the rest of the status register leaves the transmitter ready
    // however the previous program left it (UDRE0 is read-only and stays set).
    UCSR0A = _BV(U2X0);
    UBRR0H = (uint8_t)(UART_DIVIDER >> 8);
    UBRR0L = (uint8_t)UART_DIVIDER;
    UCSR0C = _BV(UCSZ01) | _BV(UCSZ00);
    UCSR0B = _BV(RXEN0) | _BV(TXEN0);
}

void uart_set_idle_work(void (*work)(void))
{
    idle_work = work;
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
    // The idle work lengthens each step a little: the timeout is a lower
    // bound, which is all its users need.
    for (uint16_t ms = 0; ms < timeout_ms; ++ms) {
        for (uint16_t step = 0; step < POLL_STEPS_PER_MS; ++step) {
            if (UCSR0A & _BV(RXC0)) {
                *byte = UDR0;
                return true;
            }
            if (idle_work)
                idle_work();
            _delay_us(POLL_STEP_US);
        }
    }
    return false;
}

uint8_t uart_get_blocking(void)
{
    while (!(UCSR0A & _BV(RXC0))) {
        if (idle_work)
            idle_work();
    }
    return UDR0;
}
