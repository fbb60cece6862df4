#pragma once

#include <array>

struct avr_t;
struct avr_uart_t;

// Keeps the emulated UART's frame time the chip's. simavr counts a parity bit
// in every frame, parity on or off, and works the time out only when the
// divisor's low byte is written, with the double-speed bit as it stands then;
// the chip takes the divisor and the frame's form as they stand. An 8N1 frame
// is ten bit times: with eleven, bytes became readable more slowly than they
// crossed the line, and a program keeping up with the line fell behind.
class UartTiming
{
public:
    // Watches the UART's set-up registers from now on; lives as long as the
    // emulator, which keeps pointers to it.
    UartTiming(avr_t *avr, avr_uart_t *uart);
    UartTiming(const UartTiming &) = delete;
    UartTiming &operator=(const UartTiming &) = delete;

private:
    struct Watch
    {
        UartTiming *owner = nullptr;
        // The register had no handler of the emulator's to store the value.
        bool store = false;
    };
    static void written(avr_t *avr, unsigned short address, unsigned char value, void *param);
    void recompute();

    avr_t *m_avr;
    avr_uart_t *m_uart;
    std::array<Watch, 5> m_watches;
};
