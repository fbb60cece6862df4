#include "avr/uart_timing.h"

#include <simavr/avr_uart.h>
#include <simavr/sim_interrupts.h>
#include <simavr/sim_io.h>
#include <simavr/sim_regbit.h>

#include <cstddef>
#include <cstring>
#include <iterator>

namespace {

// Bytes the receiver holds unread before the next one is lost.
constexpr unsigned ReceiverDepth = 3;

} // namespace

std::unique_ptr<UartTiming> UartTiming::attach(avr_t *avr)
{
    for (avr_io_t *port = avr->io_port; port; port = port->next) {
        auto *uart = reinterpret_cast<avr_uart_t *>(port);
        if (std::strcmp(port->kind, "uart") == 0 && uart->name == '0')
            return std::unique_ptr<UartTiming>(new UartTiming(avr, uart));
    }
    return nullptr;
}

UartTiming::UartTiming(avr_t *avr, avr_uart_t *uart)
    : m_avr(avr),
      m_uart(uart),
      m_input(avr_io_getirq(avr, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_INPUT))
{
    const avr_io_addr_t registers[] = {uart->r_ucsra, uart->r_ucsrb, uart->r_ucsrc, avr_io_addr_t(uart->ubrrl.reg),
                                       avr_io_addr_t(uart->ubrrh.reg)};
    static_assert(std::size(registers) == std::tuple_size_v<decltype(m_watches)>);
    for (std::size_t i = 0; i < m_watches.size(); ++i) {
        m_watches[i] = Watch{this, avr->io[AVR_DATA_TO_IO(registers[i])].w.c == nullptr};
        avr_register_io_write(avr, registers[i], written, &m_watches[i]);
    }
    recompute();
}

void UartTiming::written(avr_t *avr, avr_io_addr_t address, uint8_t value, void *param)
{
    const auto *watch = static_cast<const Watch *>(param);
    if (watch->store)
        avr_core_watch_write(avr, address, value);
    watch->owner->recompute();
}

void UartTiming::recompute()
{
    constexpr int DataBits[] = {5, 6, 7, 8, 8, 8, 8, 9};
    const uint32_t divisor = avr_regbit_get(m_avr, m_uart->ubrrl) | uint32_t(avr_regbit_get(m_avr, m_uart->ubrrh)) << 8;
    const int dataBits = DataBits[avr_regbit_get(m_avr, m_uart->ucsz) | avr_regbit_get(m_avr, m_uart->ucsz2) << 2];
    const bool parity = (m_avr->data[m_uart->r_ucsrc] >> 4 & 3) != 0;  // UPM01:0
    const int stopBits = 1 + avr_regbit_get(m_avr, m_uart->usbs);
    const avr_cycle_count_t cyclesPerBit = (divisor + 1) * (avr_regbit_get(m_avr, m_uart->u2x) ? 8 : 16);
    m_uart->cycles_per_byte = cyclesPerBit * avr_cycle_count_t(1 + dataBits + (parity ? 1 : 0) + stopBits);
}

// What the receive queue holds, read as the emulator's own accessor would
// (its header declares the queue but leaves the accessors out).
unsigned UartTiming::unread() const
{
    const uart_fifo_t &queue = m_uart->input;
    return unsigned(queue.write + uart_fifo_fifo_size - queue.read) & (uart_fifo_fifo_size - 1);
}

bool UartTiming::receive(uint8_t byte)
{
    if (unread() >= ReceiverDepth)
        return false;
    avr_raise_irq(m_input, byte);
    if (!avr_regbit_get(m_avr, m_uart->rxen) || unread() == 0)
        return true;  // a receiver that is off takes nothing
    // Readable now, not at the emulator's next tick. Its count of bytes read
    // since the flag went up starts again as its own tick would start it.
    if (!avr_regbit_get(m_avr, m_uart->rxc.raised)) {
        m_uart->rxc_raise_time = m_avr->cycle;
        m_uart->rx_cnt = 0;
    }
    avr_raise_interrupt(m_avr, &m_uart->rxc);
    return true;
}
