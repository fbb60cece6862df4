#pragma once

#include "sim/sim_options.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <memory>

class QTemporaryDir;
class SimulatorThread;

// What the tests of tarnwick-cli as a program share: where the program is,
// how it is run, firmware files to hand it and a target to talk to.

// The tarnwick-cli of this build.
QString cliProgram();

// Deterministic bytes that differ from record to record.
QByteArray patternBytes(int size, int seed);

// An Intel HEX file of data from address 0 in dir; stops the test program
// when it cannot be written.
QString writeHexFile(const QTemporaryDir &dir, const QString &name, const QByteArray &data);

// How a run of tarnwick-cli ended, with what it wrote.
struct CliResult
{
    bool finished = false; // within the time given; killed otherwise
    QProcess::ExitStatus status = QProcess::NormalExit;
    int exitCode = -1;
    QString out;
    QString err;
    qint64 elapsedMs = 0;

    bool normal() const { return status == QProcess::NormalExit; }
};

// Runs a program to its end, with no terminal on any stream; kills it after
// timeoutMs.
CliResult runCliProgram(const QString &program, const QStringList &arguments, int timeoutMs);

// The records a --trace file shows as sent, without their line ends.
QByteArrayList sentRecords(const QString &tracePath);

// For a failure message: exit status, time and both streams.
QString describe(const CliResult &result);

// A simulated target on a pseudo-terminal, started; stops the test program
// when it cannot start.
std::unique_ptr<SimulatorThread> startSimulator(const SimOptions &options = SimOptions());
