#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

struct avr_t;

// How the chip writes its own flash, as the emulator leaves it out: simavr
// erases and writes a page the moment the program asks, and the program
// never waits. Here a page erase or write takes its time. In the
// application's section (read-while-write) the program runs on meanwhile:
// the control register reads busy (SPMEN) until the operation is over, the
// section stays locked (RWWSB) until the program unlocks it (RWWSRE), and
// running or reading code there while it is locked is a fault that stops
// the chip, as it would misbehave on the real one; a request while an
// operation runs is ignored, as the chip ignores it. A page write only
// clears bits, as on the chip (the emulator would set them too): a page must
// be erased before its bits go from 0 to 1. In the boot section the chip
// halts for the time instead. A chosen page write can be made to fail: it
// leaves a byte unprogrammed.
class SelfProgramming
{
public:
    struct Timing
    {
        double pageEraseMs = 4.5;
        double pageWriteMs = 4.5;
    };

    struct Layout
    {
        uint32_t pageSize = 128;
        // The first byte of the section the chip cannot write while running
        // from it (the largest boot section's start).
        uint32_t rwwEnd = 0x7000;
    };

    SelfProgramming(avr_t *avr, Layout layout, Timing timing);

    // The nth page write from now on (1: the next) reads back wrong; 0: none.
    void failPageWrite(int nth) { m_failAtWrite = nth > 0 ? m_writes + nth : 0; }

    // Called by the chip for the time it halts (boot-section writes).
    std::function<void(double ms)> onHalt;

    // Whether the program has done something the chip would not survive;
    // checked before each instruction while the section is locked.
    bool checkInstruction();
    QString fault() const { return m_fault; }

    int erases() const { return m_erases; }
    int writes() const { return m_writes; }
    int failedWrites() const { return m_failedWrites; }
    int ignoredRequests() const { return m_ignored; }
    bool sectionLocked() const { return m_locked; }

    // After a reset: nothing runs, the section is unlocked.
    void reset();

private:
    static void controlWritten(avr_t *avr, uint16_t address, uint8_t value, void *param);
    static uint8_t controlRead(avr_t *avr, uint16_t address, void *param);
    static uint64_t operationOver(avr_t *avr, uint64_t when, void *param);
    void start(bool erase, uint32_t address);
    // The Z pointer, with RAMPZ above it on chips with more than 64 KiB
    // (what SPM and ELPM address).
    uint32_t extendedZAddress() const;
    // The flash byte an LPM or ELPM instruction reads.
    uint32_t readAddress(uint16_t opcode) const;

    avr_t *m_avr;
    uint32_t m_pageSize;
    uint32_t m_rwwEnd;
    Timing m_timing;
    bool m_busy = false;
    bool m_locked = false;
    uint32_t m_pageAddress = 0;
    bool m_writing = false;             // the operation running is a write
    std::vector<uint8_t> m_before;  // the page as it was before the write
    bool m_failThisWrite = false;
    int m_failAtWrite = 0;
    int m_erases = 0;
    int m_writes = 0;
    int m_failedWrites = 0;
    int m_ignored = 0;
    QString m_fault;
};
