#pragma once

#include "avr/avr_chip.h"

#include <QString>
#include <QStringList>

// What the tarnwick-avr command line asks for.
struct AvrCommandLine
{
    ChipOptions chip;
    QStringList images;      // Intel HEX files loaded into the flash, in order
    QString linkPath;        // --link: a symbolic link to the pseudo-terminal
    double resetAfterOpenS = -1;  // --reset-after: reset this long after each open by a host
    qint64 byteGapUs = -1;   // --byte-output: each byte alone, this far apart; -1: FIFO pieces
    QString tracePath;
    QString flashDumpPath;
    QString eepromDumpPath;
    bool helpRequested = false;
};

// Reads the arguments (the program name first). Fails with a reason that
// names the offending option.
bool parseAvrCommandLine(const QStringList &arguments, AvrCommandLine *result, QString *error);

QString avrHelpText();
