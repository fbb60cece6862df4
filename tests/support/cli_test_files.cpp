/*
 * Helpers the program's tests share: finding the built tarnwick-cli, making firmware input,
 * running the program to its end under a time limit, reporting a run, starting a simulated target
 * and reading back what a trace shows as sent. Setup that cannot go on calls qFatal, which ends
 * the whole test program rather than one test.
 */
#include "cli_test_files.h"

#include "hex_file_builder.h"
#include "sim/simulator_thread.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

QString cliProgram()
{
    return qEnvironmentVariable("TARNWICK_BUILD_DIR") + QStringLiteral("/tarnwick-cli");
}

QByteArray patternBytes(int size, int seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 131 + seed * 17 + i / 7) & 0xFF);
    return bytes;
}

QString writeHexFile(const QTemporaryDir &dir, const QString &name, const QByteArray &data)
{
    const QString path = dir.filePath(name);
    QString error;
    if (!HexFileBuilder().addData(0, data).writeFile(path, &error))
        qFatal("%s", qPrintable(error));
    return path;
}

CliResult runCliProgram(const QString &program, const QStringList &arguments, int timeoutMs)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    process.start();
    CliResult result;
    // finished is false both when the program cannot be started and when it overruns timeoutMs;
    // either way kill and a wait follow, so that exit status and streams can still be read.
    result.finished = process.waitForStarted() && process.waitForFinished(timeoutMs);
    if (!result.finished) {
        process.kill();
        process.waitForFinished();
    }
    result.elapsedMs = clock.elapsed();
    result.status = process.exitStatus();
    result.exitCode = process.exitCode();
    result.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    result.err = QString::fromLocal8Bit(process.readAllStandardError());
    return result;
}

QString describe(const CliResult &result)
{
    // Standard error is cut to its first 4000 characters; standard output is shown whole.
    return QStringLiteral("exit %1 (%2) after %3 ms\n--- stdout:\n%4--- stderr:\n%5")
        .arg(result.exitCode)
        .arg(result.normal() ? "normal" : "crashed")
        .arg(result.elapsedMs)
        .arg(result.out, result.err.left(4000));
}

std::unique_ptr<SimulatorThread> startSimulator(const SimOptions &options)
{
    auto target = std::make_unique<SimulatorThread>(options);
    QString error;
    if (!target->start(&error))
        qFatal("simulated target: %s", qPrintable(error));
    return target;
}

// The records a trace shows as sent, without their line ends.
QByteArrayList sentRecords(const QString &tracePath)
{
    QFile trace(tracePath);
    if (!trace.open(QIODevice::ReadOnly))
        return {};
    QByteArrayList records;
    for (const QByteArray &line : trace.readAll().split('\n')) {
        // A sent record follows " > " on its line, and mid(at + 3) keeps it from its colon on, so
        // "... > :10..." gives ":10..."; a trace that cannot be opened gives no records.
        const qsizetype at = line.indexOf(" > :");
        if (at >= 0)
            records << line.mid(at + 3);
    }
    return records;
}
