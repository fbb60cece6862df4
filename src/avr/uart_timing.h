#pragma once

#include <array>
#include <cstdint>
#include <memory>

struct avr_t;
struct avr_irq_t;
struct avr_uart_t;

// Keeps the emulated UART0's timing the chip's. simavr counts a parity bit in
// every frame, parity on or off, and works the frame time out only when the
// divisor's low byte is written, with the double-speed bit as it stands then;
// the chip takes the divisor and the frame's form as they stand. And simavr
// makes a received byte readable at its next tick of that frame time, up to a
// frame late; the chip's is readable once its stop bit is in. A program that
// keeps up with the line on the chip fell behind it here.
class UartTiming
{
public:
    // Watches the UART's set-up registers from now on; must live as long as
    // the emulator, which keeps pointers to it. Null when the chip has no
    // UART0.
    static std::unique_ptr<UartTiming> attach(avr_t *avr);
    UartTiming(const UartTiming &) = delete;
    UartTiming &operator=(const UartTiming &) = delete;

    // A byte whose stop bit has just arrived: readable at once, or lost (and
    // false) when the receiver still holds three unread ones, as the chip's
    // two-byte buffer and its shift register would.
    bool receive(uint8_t byte);

private:
    UartTiming(avr_t *avr, avr_uart_t *uart);
    struct Watch
    {
        UartTiming *owner = nullptr;
        // The register had no handler of the emulator's to store the value.
        bool store = false;
    };
    static void written(avr_t *avr, unsigned short address, unsigned char value, void *param);
    void recompute();
    unsigned unread() const;

    avr_t *m_avr;
    avr_uart_t *m_uart;
    avr_irq_t *m_input;
    std::array<Watch, 5> m_watches;
};
