// tarnwick-avr: an emulated AVR chip on a pseudo-terminal, for running our
// bootloader and the programs it takes in tests and demonstrations. It links
// simavr (GPL-3) and is never installed or packaged.

#include "avr/avr_chip.h"
#include "avr/avr_command_line.h"
#include "avr/serial_bridge.h"
#include "sim/device_link.h"

#include <QCoreApplication>
#include <QFile>

#include <csignal>
#include <cstdio>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace {

void printError(const QString &text)
{
    std::fprintf(stderr, "tarnwick-avr: %s\n", qPrintable(text));
}

bool writeDump(const QString &path, const QByteArray &bytes)
{
    if (path.isEmpty())
        return true;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        printError(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    // Signals are read from a descriptor in the bridge's wait, never handled
    // inside a signal handler.
    sigset_t handled;
    sigemptyset(&handled);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGUSR1})
        sigaddset(&handled, s);
    sigprocmask(SIG_BLOCK, &handled, nullptr);
    // The bridge's waits are a few character times long: the kernel may
    // not stretch them by its default 50 µs.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    const int signalFd = signalfd(-1, &handled, SFD_CLOEXEC);

    QCoreApplication app(argc, argv);
    AvrCommandLine line;
    QString error;
    if (!parseAvrCommandLine(QCoreApplication::arguments(), &line, &error)) {
        printError(error + QStringLiteral("\n(see tarnwick-avr --help)"));
        return 2;
    }
    if (line.helpRequested) {
        std::fputs(qPrintable(avrHelpText()), stdout);
        return 0;
    }
    if (signalFd < 0) {
        printError(QStringLiteral("cannot watch for signals"));
        return 1;
    }

    AvrChip chip;
    if (!chip.create(line.chip, &error)) {
        printError(error);
        return 1;
    }
    for (const QString &image : line.images) {
        if (!chip.loadFlashImage(image, &error)) {
            printError(error);
            return 1;
        }
    }
    chip.reset(AvrChip::ResetCause::PowerOn);

    BridgeOptions options;
    options.resetAfterOpenS = line.resetAfterOpenS;
    options.byteGapUs = line.byteGapUs;
    options.tracePath = line.tracePath;
    options.console = stdout;
    SerialBridge bridge(&chip, line.chip.baudRate, options);
    if (!bridge.open(&error)) {
        printError(error);
        return 1;
    }
    DeviceLink link;
    if (!line.linkPath.isEmpty() && !link.create(line.linkPath, bridge.devicePath(), &error)) {
        printError(error);
        return 1;
    }
    std::fprintf(stderr, "tarnwick-avr: the chip's UART is %s%s\n", qPrintable(bridge.devicePath()),
                 line.linkPath.isEmpty() ? "" : qPrintable(QStringLiteral(" (linked at %1)").arg(line.linkPath)));

    int exitCode = 0;
    if (!bridge.run(signalFd, &error)) {
        printError(error);
        exitCode = 1;
    }
    link.remove();
    const ChipCounts &counts = chip.counts();
    std::fprintf(stderr,
                 "tarnwick-avr: %d page erases, %d page writes (%d made to fail, %d requests ignored), "
                 "%d EEPROM writes, %d resets, %d received bytes lost\n",
                 counts.pageErases, counts.pageWrites, counts.failedPageWrites, counts.ignoredSpm,
                 counts.eepromWrites, counts.resets, counts.overruns);
    if (!writeDump(line.flashDumpPath, chip.flash()) || !writeDump(line.eepromDumpPath, chip.eeprom()))
        exitCode = 1;
    ::close(signalFd);
    return exitCode;
}
