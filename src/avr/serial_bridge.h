#pragma once

#include "avr/avr_chip.h"
#include "avr/uart_output_shaper.h"
#include "sim/pseudo_terminal.h"

#include <QFile>
#include <QString>

#include <chrono>
#include <cstdio>

struct BridgeOptions
{
    double resetAfterOpenS = -1;  // reset this long after each open by a host; < 0: never
    qint64 byteGapUs = -1;        // UartOutputShaper's byte gap
    QString tracePath;
    FILE *console = nullptr;      // gets a copy of everything the chip sends
};

// Runs the chip in real time with its UART on a pseudo-terminal: the chip's
// clock follows the wall clock, bytes from the host reach the UART at the
// wire's pace, and what the chip sends reaches the host in the pieces a
// serial port would form, or is lost while no host has the port open.
class SerialBridge
{
public:
    SerialBridge(AvrChip *chip, int baudRate, const BridgeOptions &options);

    bool open(QString *error);
    QString devicePath() const { return m_pty.devicePath(); }

    // Runs until a signal from signalFd asks to end (SIGUSR1 resets the
    // chip) or the chip stops. False, with a reason, when the chip crashed
    // or the line failed.
    bool run(int signalFd, QString *error);

private:
    qint64 nowUs() const;
    qint64 cycleUs(uint64_t cycle) const;
    uint64_t cycleAt(qint64 timeUs) const;
    void note(qint64 timeUs, const char *what, const QByteArray &bytes = QByteArray());
    void resetChip(qint64 timeUs, const char *why);
    void deliver(qint64 now);

    AvrChip *m_chip;
    BridgeOptions m_options;
    PseudoTerminal m_pty;
    UartOutputShaper m_shaper;
    QFile m_trace;
    std::chrono::steady_clock::time_point m_origin;
    uint64_t m_cycleOffset = 0;  // the chip's cycle when the wall clock started
    qint64 m_characterUs;        // a character's time on the wire
    qint64 m_lastActivityUs = -1'000'000'000;  // a byte crossed the line, either way
    QByteArray m_unwritten;      // taken by the shaper, not yet by the pty
    bool m_hostOpen = false;
    qint64 m_resetAtUs = -1;
};
