/*
 * Runs one timed flash download between two child processes and judges it. An emulated chip is
 * started first, and the code waits for it to create its line. The host is then started on that
 * line and timed from start to exit. Afterwards the chip is stopped with SIGINT so it writes its
 * flash dump and trace. The run counts only when the host exited with status 0, the chip ended
 * normally, the dump holds every byte of the file and the trace yields a data phase.
 */
#include "flash_run.h"

#include "cpu_pinning.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <csignal>

namespace {

constexpr int LinkTimeoutMs = 10000;
// A 28 KiB download at 115200 baud takes some 15 s at worst; a host that
// hangs is ended and the run reported.
constexpr int HostTimeoutMs = 300000;
constexpr int ChipEndTimeoutMs = 10000;

// An unreadable file gives an empty array, which flashMismatch then reports as a dump ending at
// 0x0 whenever the file has bytes.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// tarnwick-avr until the end of the run: SIGINT, after which it writes the
// dumps and exits.
class EmulatedChip
{
public:
    // Stopping in the destructor keeps the chip from outliving a run that returns early.
    ~EmulatedChip() { stop(); }

    bool start(const QString &program, const QStringList &arguments, const QString &link, QString *error)
    {
        m_process.setProgram(program);
        m_process.setArguments(arguments);
        m_process.setStandardInputFile(QProcess::nullDevice());
        m_process.setStandardOutputFile(QProcess::nullDevice());  // the chip's console is not needed
        if (CpuPinning::available())
            m_process.setChildProcessModifier([] { CpuPinning::pinThisThread(CpuPinning::TargetCore); });
        m_process.start();
        if (!m_process.waitForStarted()) {
            *error = QStringLiteral("cannot start %1: %2").arg(program, m_process.errorString());
            return false;
        }
        const QDeadlineTimer deadline(LinkTimeoutMs);
        // Polls every 5 ms for the chip to create its line, for up to 10 s. It gives up early,
        // with the chip's error output, if the chip exits first.
        while (!QFileInfo::exists(link)) {
            if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning) {
                *error = QStringLiteral("%1 made no line at %2: %3")
                             .arg(program, link, QString::fromLocal8Bit(m_process.readAllStandardError()));
                return false;
            }
            QThread::msleep(5);
        }
        return true;
    }

    // True when it ended of itself after the signal, with its dumps written.
    bool stop()
    {
        // A chip that already ended is judged by its exit, and no signal is sent.
        if (m_process.state() == QProcess::NotRunning)
            return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
        ::kill(pid_t(m_process.processId()), SIGINT);
        // A chip still running 10 s after SIGINT is killed and counts as not ended normally.
        if (!m_process.waitForFinished(ChipEndTimeoutMs)) {
            m_process.kill();
            m_process.waitForFinished();
            return false;
        }
        return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
    }

    QString errors() { return QString::fromLocal8Bit(m_process.readAllStandardError()); }

private:
    QProcess m_process;
};

QString lastLines(const QByteArray &text)
{
    QList<QByteArray> lines = text.trimmed().split('\n');
    // Only the last 8 lines of the host's output go into the error message.
    if (lines.size() > 8)
        lines = lines.mid(lines.size() - 8);
    return QString::fromLocal8Bit(lines.join('\n'));
}

} // namespace

FlashRun runFlash(const FlashRunSetup &setup, const QString &avrProgram, const HexData &file,
                  const QString &folder)
{
    FlashRun run;
    QDir().mkpath(folder);
    const QString link = folder + QStringLiteral("/line");
    const QString trace = folder + QStringLiteral("/trace.txt");
    const QString flash = folder + QStringLiteral("/flash.bin");
    EmulatedChip chip;
    if (!chip.start(avrProgram,
                    QStringList{"--link", link, "--trace", trace, "--dump-flash", flash} + setup.chipOptions
                        + setup.chipImages,
                    link, &run.error))
        return run;

    QProcess host;
    host.setProgram(setup.program);
    host.setArguments(setup.arguments(link));
    host.setStandardInputFile(QProcess::nullDevice());
    // Merged channels put the host's error output into readAll() for the failure message.
    host.setProcessChannelMode(QProcess::MergedChannels);
    if (CpuPinning::available())
        host.setChildProcessModifier([] { CpuPinning::pinThisThread(CpuPinning::HostCore); });
    // The wall time spans waitForStarted and waitForFinished, so it includes process start-up.
    QElapsedTimer wall;
    wall.start();
    host.start();
    const bool started = host.waitForStarted();
    const bool ended = started && host.waitForFinished(HostTimeoutMs);
    run.wallSeconds = double(wall.nsecsElapsed()) / 1e9;
    // A host still running after 300 s is killed, and its run is reported as did not end.
    if (started && !ended) {
        host.kill();
        host.waitForFinished();
    }
    // The chip is stopped only after the host is done, so its dump and trace cover the whole
    // download.
    const bool chipEnded = chip.stop();

    const QString command = QFileInfo(setup.program).fileName();
    if (!started) {
        run.error = QStringLiteral("cannot start %1: %2").arg(setup.program, host.errorString());
        return run;
    }
    // An exit code of -1 in the message marks a host that did not end.
    if (!ended || host.exitStatus() != QProcess::NormalExit || host.exitCode() != 0) {
        run.error = QStringLiteral("%1 %2 (%3):\n%4\n%5")
                        .arg(command, ended ? QStringLiteral("failed") : QStringLiteral("did not end"))
                        .arg(ended ? host.exitCode() : -1)
                        .arg(lastLines(host.readAll()), setup.failureHint);
        return run;
    }
    if (!chipEnded) {
        run.error = QStringLiteral("tarnwick-avr did not end normally: %1").arg(chip.errors());
        return run;
    }
    // An empty mismatch means the flash holds the file, and run.error then stays empty.
    run.error = flashMismatch(readAll(flash), file);
    if (!run.error.isEmpty()) {
        run.error = command + QStringLiteral(" left a board that does not hold the file: ") + run.error;
        return run;
    }
    QString error;
    const std::optional<QList<WireEvent>> events = readWireEvents(readAll(trace), &error);
    // The trace is parsed once; the protocol picks which data phase is cut from its exchanges, and
    // a parse failure leaves the phase empty with the parser's error.
    const std::optional<DataPhase> phase =
        !events ? std::nullopt
        : setup.protocol == FlashRunSetup::Protocol::Hex ? hexDataPhase(exchangesOf(*events), &error)
                                                         : stk500DataPhase(exchangesOf(*events), &error);
    if (!phase) {
        run.error = QStringLiteral("%1: %2").arg(trace, error);
        return run;
    }
    run.phase = *phase;
    return run;
}
