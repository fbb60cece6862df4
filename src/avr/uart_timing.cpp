#include "avr/uart_timing.h"

#include <simavr/avr_uart.h>
#include <simavr/sim_io.h>
#include <simavr/sim_regbit.h>

#include <cstddef>
#include <iterator>

UartTiming::UartTiming(avr_t *avr, avr_uart_t *uart)
    : m_avr(avr),
      m_uart(uart)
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
