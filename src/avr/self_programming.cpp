#include "avr/self_programming.h"

#include <simavr/sim_avr.h>
#include <simavr/sim_cycle_timers.h>
#include <simavr/sim_io.h>

#include <algorithm>
#include <cmath>

namespace {

// The store program memory control register (SPMCSR) and its bits, the same
// on every chip emulated here.
constexpr avr_io_addr_t Control = 0x57;
constexpr uint8_t Enable = 1 << 0;              // SPMEN
constexpr uint8_t PageErase = 1 << 1;           // PGERS
constexpr uint8_t PageWrite = 1 << 2;           // PGWRT
constexpr uint8_t SectionReadEnable = 1 << 4;   // RWWSRE
constexpr uint8_t SectionBusy = 1 << 6;         // RWWSB
constexpr uint8_t InterruptEnable = 1 << 7;     // SPMIE

// The emulator writes the page when the instruction after the control
// register's write runs; a failure is made after that even when the write
// takes no time.
constexpr avr_cycle_count_t ShortestOperation = 8;

// LPM and ELPM in all their forms.
bool readsProgramMemory(uint16_t opcode)
{
    return opcode == 0x95C8 || opcode == 0x95D8 || (opcode & 0xFE0C) == 0x9004;
}

// ELPM (with RAMPZ) rather than LPM (Z alone).
bool readsExtended(uint16_t opcode)
{
    return opcode == 0x95D8 || (opcode & 0xFE0E) == 0x9006;
}

} // namespace

SelfProgramming::SelfProgramming(avr_t *avr, Layout layout, Timing timing)
    : m_avr(avr),
      m_pageSize(layout.pageSize),
      m_rwwEnd(layout.rwwEnd),
      m_timing(timing),
      m_before(layout.pageSize)
{
    // The emulator's own handler of the register stays: it is called first
    // and does the erase or write; this one adds the time it takes.
    avr_register_io_write(avr, Control, controlWritten, this);
    avr_register_io_read(avr, Control, controlRead, this);
}

void SelfProgramming::reset()
{
    avr_cycle_timer_cancel(m_avr, operationOver, this);
    m_busy = false;
    m_locked = false;
    m_failThisWrite = false;
}

uint32_t SelfProgramming::extendedZAddress() const
{
    const uint32_t z = uint32_t(m_avr->data[30]) | uint32_t(m_avr->data[31]) << 8;
    return m_avr->rampz ? z | uint32_t(m_avr->data[m_avr->rampz]) << 16 : z;
}

uint32_t SelfProgramming::readAddress(uint16_t opcode) const
{
    const uint32_t z = extendedZAddress();
    return readsExtended(opcode) ? z : z & 0xFFFF;
}

void SelfProgramming::controlWritten(avr_t *avr, uint16_t address, uint8_t value, void *param)
{
    auto *self = static_cast<SelfProgramming *>(param);
    if (!(value & Enable))
        return;
    if (self->m_busy) {
        // The chip ignores a request while an operation runs; the emulator
        // would carry it out unless the enable bit is gone again.
        avr->data[address] = uint8_t(value & ~Enable);
        ++self->m_ignored;
        return;
    }
    if (value & PageErase)
        self->start(true, self->extendedZAddress());
    else if (value & PageWrite)
        self->start(false, self->extendedZAddress());
    else if (value & SectionReadEnable)
        self->m_locked = false;
}

void SelfProgramming::start(bool erase, uint32_t address)
{
    const double ms = erase ? m_timing.pageEraseMs : m_timing.pageWriteMs;
    if (erase) {
        ++m_erases;
    } else {
        ++m_writes;
        m_failThisWrite = m_failAtWrite != 0 && m_writes == m_failAtWrite;
    }
    m_pageAddress = address & ~(m_pageSize - 1);
    if (m_pageAddress >= m_rwwEnd) {
        if (onHalt)
            onHalt(ms);
        return;
    }
    m_writing = !erase;
    if (m_writing)
        std::copy_n(m_avr->flash + m_pageAddress, m_pageSize, m_before.begin());
    m_busy = true;
    m_locked = true;
    const auto cycles = avr_cycle_count_t(std::llround(ms * double(m_avr->frequency) / 1000.0));
    avr_cycle_timer_register(m_avr, std::max(cycles, ShortestOperation), operationOver, this);
}

avr_cycle_count_t SelfProgramming::operationOver(avr_t *, avr_cycle_count_t, void *param)
{
    auto *self = static_cast<SelfProgramming *>(param);
    self->m_busy = false;
    if (self->m_writing) {
        uint8_t *page = self->m_avr->flash + self->m_pageAddress;
        for (uint32_t i = 0; i < self->m_pageSize; ++i)
            page[i] &= self->m_before[i];
    }
    if (self->m_failThisWrite) {
        self->m_failThisWrite = false;
        // One byte left unprogrammed (erased), as a worn cell leaves it.
        uint8_t *page = self->m_avr->flash + self->m_pageAddress;
        uint8_t *const end = page + self->m_pageSize;
        uint8_t *cell = std::find_if(page, end, [](uint8_t byte) { return byte != 0xFF; });
        if (cell != end) {
            *cell = 0xFF;
            ++self->m_failedWrites;
        }
    }
    return 0;
}

uint8_t SelfProgramming::controlRead(avr_t *avr, uint16_t address, void *param)
{
    const auto *self = static_cast<const SelfProgramming *>(param);
    return uint8_t((avr->data[address] & InterruptEnable) | (self->m_busy ? Enable : 0)
                   | (self->m_locked ? SectionBusy : 0));
}

bool SelfProgramming::checkInstruction()
{
    const uint32_t pc = m_avr->pc;
    if (pc < m_rwwEnd) {
        m_fault = QStringLiteral("run code at 0x%1 while the application's section was locked for writing")
                      .arg(pc, 4, 16, QLatin1Char('0'));
        return false;
    }
    const uint16_t opcode = uint16_t(m_avr->flash[pc] | m_avr->flash[pc + 1] << 8);
    if (readsProgramMemory(opcode) && readAddress(opcode) < m_rwwEnd) {
        m_fault = QStringLiteral("read the flash at 0x%1 while the application's section was locked for writing")
                      .arg(readAddress(opcode), 4, 16, QLatin1Char('0'));
        return false;
    }
    return true;
}
