#pragma once

#include "data_phase.h"
#include "flash_check.h"

#include <QString>
#include <QStringList>

#include <functional>

// One flash download into a fresh emulated ATmega328P (tarnwick-avr, real
// time, flash page erases and writes timed, its trace on): a new chip per run,
// so that every page is really written, never skipped as already holding its
// bytes.
struct FlashRunSetup
{
    enum class Protocol { Hex, Stk500 };
    Protocol protocol = Protocol::Hex;
    int baud = 115200;
    QStringList chipImages;   // the bootloader's HEX file
    QStringList chipOptions;  // tarnwick-avr's options beside --link, --trace and --dump-flash
    QString program;          // the host: tarnwick-cli or avrdude
    // The host's arguments for the chip's line.
    std::function<QStringList(const QString &port)> arguments;
    // Said after the host's output when it fails.
    QString failureHint;
};

struct FlashRun
{
    // Why the run does not count (the host failed, the flash is not the
    // file's, the trace has no data phase); empty when it does.
    QString error;
    // The host's process from its start to its exit.
    double wallSeconds = 0;
    DataPhase phase;
};

// The emulator's program and a folder for the run's files (the line, the
// trace, the flash dump); the hosts run on the host's core, the chip on the
// target's.
FlashRun runFlash(const FlashRunSetup &setup, const QString &avrProgram, const HexData &file,
                  const QString &folder);
