#pragma once

#include <QByteArray>
#include <QString>

class QTemporaryDir;

// What the tests of tarnwick-cli as a program share: where the program is,
// and firmware files to hand it.

// The tarnwick-cli of this build.
QString cliProgram();

// Deterministic bytes that differ from record to record.
QByteArray patternBytes(int size, int seed);

// An Intel HEX file of data from address 0 in dir; stops the test program
// when it cannot be written.
QString writeHexFile(const QTemporaryDir &dir, const QString &name, const QByteArray &data);
