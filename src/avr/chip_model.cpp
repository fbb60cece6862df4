#include "avr/chip_model.h"

#include <array>

namespace {

constexpr std::array<ChipModel, 2> Models{{
    // A 4 KiB boot section (BOOTSZ1:0 = 00) at the top of 32 KiB.
    {"atmega328p", "ATmega328P", 0x8000, 128, 0x7000, 0x400, 0x7000},
    // An 8 KiB boot section (BOOTSZ1:0 = 00) at the top of 256 KiB; the
    // no-read-while-write section is that boot section.
    {"atmega2560", "ATmega2560", 0x40000, 256, 0x3E000, 0x1000, 0x3E000},
}};

} // namespace

const ChipModel *findChipModel(const QString &name)
{
    for (const ChipModel &model : Models) {
        if (name == QLatin1String(model.name))
            return &model;
    }
    return nullptr;
}

const ChipModel &defaultChipModel()
{
    return Models.front();
}

QStringList chipModelNames()
{
    QStringList names;
    for (const ChipModel &model : Models)
        names << QLatin1String(model.name);
    return names;
}
