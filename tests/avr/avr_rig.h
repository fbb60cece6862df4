#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

// What the tests need around tarnwick-avr: the firmware built beside the
// tests, the emulated chip as a process of its own on a pseudo-terminal, and
// an independent reading of HEX files to check the chip's memories and the
// demo application's report against.

namespace AvrFirmware {
QString buildDir();
QString file(const QString &name);  // <build>/firmware/avr/<name>
QString bootloader();          // tarnwick-boot-atmega328p.hex
QString bootloader(int baudRate);  // built for this rate: 115200, or one of the fast rates
QString bootloader(const char *mcu, int baudRate);  // the same for this chip, e.g. "atmega2560"
QString probe(const char *name);   // spm-probe-<name>.hex
QString demo(const char *size);  // "4k" or "16k": tarnwick-demo-<size>.hex
QString demoEeprom(const char *size);
} // namespace AvrFirmware

inline constexpr int FlashSize = 0x8000;
inline constexpr int BootStart = 0x7000;
inline constexpr int EepromSize = 0x400;

// memory with the data records of an Intel HEX file written into it;
// nothing when the file cannot be read, holds a bad record or reaches beyond
// the memory.
std::optional<QByteArray> withHexFile(QByteArray memory, const QString &path);
// The memory an Intel HEX file describes, blank (0xFF) elsewhere.
std::optional<QByteArray> memoryOfHexFile(const QString &path, int size);
// CRC-32 as zip computes it.
quint32 crc32(const QByteArray &bytes);

// The line the demo application sends at its start.
struct DemoReport
{
    QString crc;         // eight lower-case hex digits
    QString eepromText;
};
// How the demo application's report ends; it listens for the jump command
// from then on.
inline constexpr char DemoReportEnd[] = "\"\r\n";
// The last report in what the chip sent; nothing when there is none.
std::optional<DemoReport> lastDemoReport(const QByteArray &console);
// The report the demo application gives with these memories (its CRC covers
// the flash below applicationEnd, the bootloader's start).
DemoReport expectedReport(const QByteArray &flash, const QByteArray &eeprom, int applicationEnd = BootStart);

// tarnwick-avr, started with the given images and options, its line linked
// in a folder of its own; ended (SIGINT) by finish() or the destructor.
class AvrTarget
{
public:
    AvrTarget() = default;
    ~AvrTarget();
    bool start(const QStringList &images, const QStringList &options = {});
    // The link a host opens as its serial port.
    QString port() const;
    // Waits until the chip has sent these bytes (to anyone).
    bool waitForConsole(const QByteArray &bytes, int timeoutMs);
    // Ends the program; true when it ended normally with exit status 0.
    bool finish();
    // Waits for the program to end by itself (the chip stopped); true when
    // it did, with exit status 1.
    bool stoppedByItself(int timeoutMs);
    // From the counts the program prints at its end (after finish()): how
    // many page write requests it ignored and how many received bytes were lost.
    int countAtEnd(const char *what) const;

    QByteArray console();  // everything the chip sent
    QByteArray flash() const;   // the dumps, after finish()
    QByteArray eeprom() const;
    QByteArray trace() const;
    QString errors() const { return m_errors; }
    QString describe() const;  // for failure messages

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    QByteArray m_console;
    QString m_errors;
};

// tarnwick-cli run to its end as a process, with no terminal on any stream.
struct CliRun
{
    int exitCode = -1;
    bool normalExit = false;
    QString out;
    QString err;
    qint64 elapsedMs = 0;
    QString describe() const;
};
CliRun runCli(const QStringList &arguments, int timeoutMs = 120000);
