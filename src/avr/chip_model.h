#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

// What differs between the chips tarnwick-avr emulates, as the datasheets
// give it. Addresses and sizes in bytes.
struct ChipModel
{
    const char *name;         // as --mcu and the emulator name it, e.g. "atmega328p"
    const char *title;        // as people write it, e.g. "ATmega328P"
    uint32_t flashSize;
    uint32_t pageSize;        // of a self-programming page
    // The first byte of the section the chip cannot write while running
    // from it (no read-while-write): where the largest boot section starts.
    uint32_t noReadWhileWriteStart;
    uint32_t eepromSize;
    // Where the chip starts with its fuses as our bootloader needs them: the
    // boot section's start (BOOTRST programmed).
    uint32_t bootStart;
};

// The chip of that name; nullptr when there is none.
const ChipModel *findChipModel(const QString &name);
// The chip emulated when none is asked for.
const ChipModel &defaultChipModel();
QStringList chipModelNames();
