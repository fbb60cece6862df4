/*
 * Finds firmware images under TARNWICK_BUILD_DIR, reads Intel HEX into memory images without the
 * emulator's help, and derives the CRC-32 and report the demo application should send. AvrTarget
 * runs tarnwick-avr in its own temporary folder, which holds the serial link, the trace and the
 * flash and EEPROM dumps. console() gathers standard output into m_console. finish() or
 * stoppedByItself() gathers standard error into m_errors, which countAtEnd() searches. The dump
 * readers are only meaningful once the process has ended. runCli() runs tarnwick-cli to its end
 * under a timeout.
 */
#include "avr/avr_rig.h"

#include "support/file_helpers.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

#include <csignal>

namespace AvrFirmware {

QString buildDir()
{
    return qEnvironmentVariable("TARNWICK_BUILD_DIR");
}

QString file(const QString &name)
{
    return buildDir() + QStringLiteral("/firmware/avr/") + name;
}

QString bootloader()
{
    return bootloader(115200);
}

QString bootloader(int baudRate)
{
    return bootloader("atmega328p", baudRate);
}

QString bootloader(const char *mcu, int baudRate)
{
    // The 115200 build carries no rate suffix: bootloader(115200) gives
    // tarnwick-boot-atmega328p.hex, while ("atmega2560", 1000000) gives
    // tarnwick-boot-atmega2560-1000000.hex.
    const QString rate = baudRate == 115200 ? QString() : QStringLiteral("-%1").arg(baudRate);
    return file(QStringLiteral("tarnwick-boot-%1%2.hex").arg(QLatin1String(mcu), rate));
}

QString probe(const char *name)
{
    return buildDir() + QStringLiteral("/firmware/avr/spm-probe-%1.hex").arg(QLatin1String(name));
}

QString demo(const char *size)
{
    return buildDir() + QStringLiteral("/firmware/avr/tarnwick-demo-%1.hex").arg(QLatin1String(size));
}

QString demoEeprom(const char *size)
{
    return buildDir() + QStringLiteral("/firmware/avr/tarnwick-demo-%1.eep").arg(QLatin1String(size));
}

} // namespace AvrFirmware

std::optional<QByteArray> memoryOfHexFile(const QString &path, int size)
{
    return withHexFile(QByteArray(size, char(0xFF)), path);
}

// memory is taken by value, so the caller's array is untouched; data records overwrite it in
// place.
std::optional<QByteArray> withHexFile(QByteArray memory, const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const qsizetype size = memory.size();
    // Offset set by the latest extended address record, added to each data record's 16-bit
    // address.
    quint32 base = 0;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QByteArray text = line.trimmed();
        if (text.isEmpty())
            continue;
        // Bytes after the colon: count, address high, address low, type, count data bytes,
        // checksum. A record is therefore 5 + count bytes, e.g. 21 for a count of 0x10.
        const QByteArray record = QByteArray::fromHex(text.mid(1));
        if (!text.startsWith(':') || record.size() < 5 || record.size() != 5 + quint8(record.at(0)))
            return std::nullopt;
        const int count = quint8(record.at(0));
        const quint32 offset = quint8(record.at(1)) << 8 | quint8(record.at(2));
        const QByteArray data = record.mid(4, count);
        switch (record.at(3)) {
        case 0:
            // Reaching past the end of memory rejects the whole file rather than truncating.
            if (base + offset + count > quint32(size))
                return std::nullopt;
            memory.replace(base + offset, count, data);
            break;
        // Extended segment address: the value times 16, e.g. 0x1000 gives base 0x10000.
        case 2: base = (quint8(data.at(0)) << 8 | quint8(data.at(1))) << 4; break;
        // Extended linear address: the value is the upper 16 bits, e.g. 0x0001 gives base 0x10000.
        case 4: base = quint32(quint8(data.at(0)) << 8 | quint8(data.at(1))) << 16; break;
        // End-of-file and start-address records change nothing; lines after them are still read.
        default: break;
        }
    }
    return memory;
}

quint32 crc32(const QByteArray &bytes)
{
    // Reflected polynomial with the register inverted at start and end; "123456789" yields
    // cbf43926.
    quint32 crc = 0xFFFFFFFF;
    for (char byte : bytes) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (crc & 1 ? 0xEDB88320 : 0);
    }
    return ~crc;
}

std::optional<DemoReport> lastDemoReport(const QByteArray &console)
{
    static const QRegularExpression report(
        QStringLiteral("tarnwick-demo: flash crc32 ([0-9a-f]{8}), eeprom \"([^\"\\r\\n]*)\"\\r\\n"));
    std::optional<DemoReport> last;
    // Latin-1 maps every byte to one character, so binary noise on the line cannot break the
    // decoding.
    auto matches = report.globalMatch(QString::fromLatin1(console));
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        // Later matches overwrite earlier ones, leaving the last report.
        last = DemoReport{match.captured(1), match.captured(2)};
    }
    return last;
}

DemoReport expectedReport(const QByteArray &flash, const QByteArray &eeprom, int applicationEnd)
{
    DemoReport report;
    // Zero-padded, and arg() writes base 16 in lower case, e.g. 0x1a2b gives "00001a2b".
    report.crc = QStringLiteral("%1").arg(crc32(flash.left(applicationEnd)), 8, 16, QLatin1Char('0'));
    // At most 64 EEPROM bytes, stopping at 0x00 or 0xFF, so a blank EEPROM gives "". Control bytes
    // and quotes become '.', e.g. "Hi\n" gives "Hi.".
    for (qsizetype i = 0; i < std::min<qsizetype>(eeprom.size(), 64); ++i) {
        const quint8 c = quint8(eeprom.at(i));
        if (c == 0x00 || c == 0xFF)
            break;
        report.eepromText += c >= 0x20 && c < 0x7F && c != '"' ? QChar(c) : QChar(u'.');
    }
    return report;
}

// Ends a still-running emulator, so no child outlives the test object.
AvrTarget::~AvrTarget()
{
    if (m_process.state() != QProcess::NotRunning)
        finish();
}

bool AvrTarget::start(const QStringList &images, const QStringList &options)
{
    if (!m_dir.isValid())
        return false;
    // Options go before the images on the command line; the link and dump paths all lie inside
    // m_dir.
    QStringList arguments{"--link", port(), "--trace", m_dir.filePath("trace.txt"), "--dump-flash",
                          m_dir.filePath("flash.bin"), "--dump-eeprom", m_dir.filePath("eeprom.bin")};
    arguments += options;
    arguments += images;
    m_process.setProgram(AvrFirmware::buildDir() + QStringLiteral("/tarnwick-avr"));
    m_process.setArguments(arguments);
    m_process.setStandardInputFile(QProcess::nullDevice());
    m_process.start();
    if (!m_process.waitForStarted())
        return false;
    QDeadlineTimer deadline(5000);
    // The link appears only once the emulator has set it up; waits up to 5 s and gives up early if
    // the process has exited.
    while (!QFileInfo::exists(port())) {
        if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning)
            return false;
        QThread::msleep(10);
    }
    return true;
}

QString AvrTarget::port() const
{
    return m_dir.filePath(QStringLiteral("line"));
}

bool AvrTarget::waitForConsole(const QByteArray &bytes, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // Searches the whole accumulated console, so bytes that arrived before this call also count.
    while (!console().contains(bytes)) {
        if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning)
            return false;
        m_process.waitForReadyRead(20);
    }
    return true;
}

QByteArray AvrTarget::console()
{
    // readAllStandardOutput() drains QProcess's buffer, so the output is appended here to keep the
    // full history.
    m_console += m_process.readAllStandardOutput();
    return m_console;
}

bool AvrTarget::finish()
{
    if (m_process.state() != QProcess::NotRunning) {
        ::kill(pid_t(m_process.processId()), SIGINT);
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    // Drains the output left after the exit, so console() and m_errors are complete.
    console();
    m_errors += QString::fromLocal8Bit(m_process.readAllStandardError());
    return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
}

bool AvrTarget::stoppedByItself(int timeoutMs)
{
    const bool ended = m_process.waitForFinished(timeoutMs);
    console();
    m_errors += QString::fromLocal8Bit(m_process.readAllStandardError());
    return ended && m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 1;
}

int AvrTarget::countAtEnd(const char *what) const
{
    // "tarnwick-avr: 33 page erases, ... (0 made to fail, 0 requests ignored), ..., 0 received bytes lost"
    const QRegularExpression pattern(QStringLiteral("(\\d+) %1\\b").arg(QRegularExpression::escape(QLatin1String(what))));
    const QRegularExpressionMatch match = pattern.match(m_errors);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

QByteArray AvrTarget::flash() const
{
    return readFile(m_dir.filePath(QStringLiteral("flash.bin")));
}

QByteArray AvrTarget::eeprom() const
{
    return readFile(m_dir.filePath(QStringLiteral("eeprom.bin")));
}

QByteArray AvrTarget::trace() const
{
    return readFile(m_dir.filePath(QStringLiteral("trace.txt")));
}

QString AvrTarget::describe() const
{
    // Only the last 2000 console bytes and 3000 trace bytes, to keep failure messages readable.
    return QStringLiteral("--- tarnwick-avr stderr:\n%1--- chip sent:\n%2\n--- trace (end):\n%3")
        .arg(m_errors, QString::fromLatin1(m_console.right(2000)), QString::fromLatin1(trace().right(3000)));
}

QString CliRun::describe() const
{
    return QStringLiteral("tarnwick-cli: exit %1%2 after %3 ms\n--- stdout:\n%4--- stderr:\n%5")
        .arg(exitCode)
        .arg(normalExit ? "" : " (crashed or timed out)")
        .arg(elapsedMs)
        .arg(out, err);
}

CliRun runCli(const QStringList &arguments, int timeoutMs)
{
    QProcess process;
    process.setProgram(AvrFirmware::buildDir() + QStringLiteral("/tarnwick-cli"));
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    process.start();
    CliRun run;
    // A failed start skips the wait; on a failure or timeout the process is killed and reaped
    // before its output is read.
    const bool finished = process.waitForStarted() && process.waitForFinished(timeoutMs);
    if (!finished) {
        process.kill();
        process.waitForFinished();
    }
    run.elapsedMs = clock.elapsed();
    // A timeout counts as abnormal even when an exit code is still read.
    run.normalExit = finished && process.exitStatus() == QProcess::NormalExit;
    run.exitCode = process.exitCode();
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}
