#pragma once

#include "avr/chip_model.h"
#include "avr/self_programming.h"
#include "avr/uart_timing.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

struct avr_t;
struct avr_irq_t;

// How the emulated chip is set up.
struct ChipOptions
{
    const ChipModel *model = &defaultChipModel();
    uint32_t frequency = 16000000;
    // Where the chip starts after a reset; unset: the model's boot section,
    // as the BOOTRST fuse would have it (the emulator itself always starts
    // at 0).
    std::optional<uint32_t> resetAddress;
    // The serial line's rate, for the pace at which received bytes reach the
    // UART (10 bit times each).
    int baudRate = 115200;
    // Self-programming and EEPROM writes take no emulated time in the
    // emulator; the real chip halts or must wait this long (datasheet
    // figures). Zero: as fast as the emulator.
    double pageEraseMs = 4.5;
    double pageWriteMs = 4.5;
    double eepromWriteMs = 3.4;
    // The nth flash page write (counted from 1 since the start) leaves a
    // byte unprogrammed, as a worn cell would; 0: every write succeeds.
    int failPageWrite = 0;
};

struct ChipCounts
{
    int pageErases = 0;
    int pageWrites = 0;
    int failedPageWrites = 0;   // made to fail
    int ignoredSpm = 0;         // requests while a page operation ran
    int eepromWrites = 0;
    int resets = 0;
    int overruns = 0;           // received bytes lost: the program read too slowly
};

// An AVR chip (ATmega328P, ATmega2560) emulated by simavr, its UART0 turned
// into a byte interface: bytes given to receive() reach the UART one frame
// time apart, as from a serial line; bytes the program sends come out
// through onTransmit with the cycle at which the UART took them.
// Self-programming takes its time as on the chip (SelfProgramming). A
// received byte that finds three unread ones is lost, as with the chip's
// two-byte receive buffer and its shift register, and counted.
class AvrChip
{
public:
    AvrChip() = default;
    ~AvrChip();
    AvrChip(const AvrChip &) = delete;
    AvrChip &operator=(const AvrChip &) = delete;

    bool create(const ChipOptions &options, QString *error);
    // Loads an Intel HEX image into the flash (data, extended segment and
    // extended linear address records).
    bool loadFlashImage(const QString &path, QString *error);
    // Starts again at the reset address; the memories keep their contents.
    // The reset flags say why, as a bootloader may ask (optiboot stays only
    // after an external reset, a button or the adapter's DTR pulse).
    enum class ResetCause { PowerOn, External };
    void reset(ResetCause cause);

    // Runs the program until the emulated clock reaches cycle. False when
    // the program has crashed or stopped.
    bool runUntil(uint64_t cycle);
    uint64_t cycle() const;
    uint32_t frequency() const { return m_options.frequency; }
    QString stateText() const;

    void receive(const QByteArray &bytes);
    // Whether bytes given to receive() are still on their way to the UART.
    bool receiving() const { return !m_incoming.empty(); }
    std::function<void(uint8_t byte, uint64_t cycle)> onTransmit;

    QByteArray flash() const;
    QByteArray eeprom() const;
    ChipCounts counts() const;

private:
    static void transmitted(avr_irq_t *irq, uint32_t value, void *param);
    static uint64_t deliverNext(avr_t *avr, uint64_t when, void *param);
    static void eepromControlWritten(avr_irq_t *irq, uint32_t value, void *param);
    void stall(double ms);
    uint64_t frameCycles() const;
    uint32_t resetAddress() const;

    ChipOptions m_options;
    avr_t *m_avr = nullptr;
    std::unique_ptr<SelfProgramming> m_selfProgramming;
    std::unique_ptr<UartTiming> m_uart;
    std::deque<uint8_t> m_incoming;
    bool m_delivering = false;
    uint64_t m_lastDeliveryCycle = 0;
    uint64_t m_pendingStallCycles = 0;
    ChipCounts m_counts;
};
