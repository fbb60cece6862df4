#include "avr/avr_chip.h"

#include "sim/hex_record.h"

#include <QFile>

#include <simavr/avr_eeprom.h>
#include <simavr/avr_uart.h>
#include <simavr/sim_avr.h>
#include <simavr/sim_cycle_timers.h>
#include <simavr/sim_io.h>
#include <simavr/sim_irq.h>
#include <simavr/sim_regbit.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The EEPROM control register and its write bit, at the same address on
// every chip emulated here.
constexpr avr_io_addr_t EepromControl = 0x3F;  // EECR
constexpr uint8_t EepromWriteEnable = 1 << 1;  // EEPE

// The program's own sleep instructions must not sleep this process: the
// bridge keeps the emulated clock in step with the real one.
void noHostSleep(avr_t *, avr_cycle_count_t) {}

} // namespace

AvrChip::~AvrChip()
{
    m_selfProgramming.reset();
    m_uart.reset();
    if (m_avr) {
        avr_terminate(m_avr);
        // avr_terminate releases what the core allocated, not the core itself.
        free(m_avr);
    }
}

bool AvrChip::create(const ChipOptions &options, QString *error)
{
    m_options = options;
    const ChipModel &chip = *options.model;
    m_avr = avr_make_mcu_by_name(chip.name);
    if (!m_avr || avr_init(m_avr) != 0) {
        *error = QStringLiteral("the emulator has no %1").arg(QLatin1String(chip.title));
        return false;
    }
    if (m_avr->flashend + 1 != chip.flashSize || m_avr->e2end + 1 != chip.eepromSize) {
        *error = QStringLiteral("the emulator's %1 has other memory sizes than the datasheet's")
                     .arg(QLatin1String(chip.title));
        return false;
    }
    m_avr->frequency = options.frequency;
    m_avr->log = LOG_ERROR;
    m_avr->sleep = noHostSleep;
    m_avr->reset_pc = resetAddress();
    m_avr->pc = resetAddress();
    m_avr->codeend = m_avr->flashend;

    // The emulated UART would print lines on this process's console, and
    // sleep this process while the program polls an empty receiver.
    uint32_t flags = 0;
    avr_ioctl(m_avr, AVR_IOCTL_UART_GET_FLAGS('0'), &flags);
    flags &= ~uint32_t(AVR_UART_FLAG_STDIO | AVR_UART_FLAG_POLL_SLEEP);
    avr_ioctl(m_avr, AVR_IOCTL_UART_SET_FLAGS('0'), &flags);

    avr_irq_register_notify(avr_io_getirq(m_avr, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_OUTPUT), transmitted,
                            this);
    m_uart = UartTiming::attach(m_avr);
    if (!m_uart) {
        *error = QStringLiteral("the emulator's %1 has no UART0").arg(QLatin1String(chip.title));
        return false;
    }
    m_selfProgramming = std::make_unique<SelfProgramming>(
        m_avr, SelfProgramming::Layout{chip.pageSize, chip.noReadWhileWriteStart},
        SelfProgramming::Timing{options.pageEraseMs, options.pageWriteMs});
    m_selfProgramming->onHalt = [this](double ms) { stall(ms); };
    m_selfProgramming->failPageWrite(options.failPageWrite);
    avr_irq_register_notify(avr_iomem_getirq(m_avr, EepromControl, nullptr, AVR_IOMEM_IRQ_ALL),
                            eepromControlWritten, this);
    return true;
}

bool AvrChip::loadFlashImage(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    uint32_t base = 0;
    int lineNumber = 0;
    for (QByteArray line : file.readAll().split('\n')) {
        ++lineNumber;
        line = line.trimmed();
        if (line.isEmpty())
            continue;
        QString problem;
        const std::optional<HexRecord> record = decodeHexRecord(line, &problem);
        if (!record) {
            *error = QStringLiteral("%1, line %2: %3").arg(path).arg(lineNumber).arg(problem);
            return false;
        }
        if (record->type == HexRecord::EndOfFile)
            break;
        if (record->type == HexRecord::ExtendedSegmentAddress || record->type == HexRecord::ExtendedLinearAddress) {
            const uint32_t value = uint32_t(uint8_t(record->data.at(0))) << 8 | uint8_t(record->data.at(1));
            base = record->type == HexRecord::ExtendedSegmentAddress ? value << 4 : value << 16;
            continue;
        }
        if (record->type != HexRecord::Data)
            continue;
        const uint32_t address = base + record->address;
        if (address + uint32_t(record->data.size()) > m_avr->flashend + 1) {
            *error = QStringLiteral("%1, line %2: beyond the flash").arg(path).arg(lineNumber);
            return false;
        }
        std::memcpy(m_avr->flash + address, record->data.constData(), size_t(record->data.size()));
    }
    return true;
}

void AvrChip::reset(ResetCause cause)
{
    // The emulator's reset sets the power-on flag, which stays with the
    // external one until the program clears the register.
    avr_reset(m_avr);
    if (cause == ResetCause::External)
        avr_regbit_set(m_avr, m_avr->reset_flags.extrf);
    m_selfProgramming->reset();
    m_avr->pc = resetAddress();
    ++m_counts.resets;
}

uint32_t AvrChip::resetAddress() const
{
    return m_options.resetAddress.value_or(m_options.model->bootStart);
}

bool AvrChip::runUntil(uint64_t cycle)
{
    while (m_avr->cycle < cycle) {
        if (m_selfProgramming->sectionLocked() && !m_selfProgramming->checkInstruction())
            return false;
        const int state = avr_run(m_avr);
        if (state == cpu_Done || state == cpu_Crashed)
            return false;
        if (m_pendingStallCycles) {
            // The write's time passes with the program standing still, as
            // on the chip while it writes (or while the program waits for
            // the write to end).
            m_avr->cycle += m_pendingStallCycles;
            m_pendingStallCycles = 0;
        }
    }
    return true;
}

uint64_t AvrChip::cycle() const
{
    return m_avr->cycle;
}

QString AvrChip::stateText() const
{
    if (!m_selfProgramming->fault().isEmpty())
        return m_selfProgramming->fault();
    switch (m_avr->state) {
    case cpu_Crashed: return QStringLiteral("crashed at pc 0x%1").arg(m_avr->pc, 4, 16, QLatin1Char('0'));
    case cpu_Done: return QStringLiteral("stopped at pc 0x%1").arg(m_avr->pc, 4, 16, QLatin1Char('0'));
    default: return QStringLiteral("running");
    }
}

uint64_t AvrChip::frameCycles() const
{
    return uint64_t(std::llround(double(m_options.frequency) * 10.0 / std::max(m_options.baudRate, 1)));
}

void AvrChip::receive(const QByteArray &bytes)
{
    for (char byte : bytes)
        m_incoming.push_back(uint8_t(byte));
    if (m_delivering || m_incoming.empty())
        return;
    // The emulated UART would take a burst at once; bytes go in one frame
    // time apart, as they cross a wire: each a frame after it is handed
    // over or after the byte before it has arrived, whichever is later.
    m_delivering = true;
    const uint64_t earliest = std::max(m_lastDeliveryCycle, m_avr->cycle) + frameCycles();
    const uint64_t when = earliest - m_avr->cycle;
    avr_cycle_timer_register(m_avr, when, deliverNext, this);
}

uint64_t AvrChip::deliverNext(avr_t *avr, uint64_t when, void *param)
{
    auto *chip = static_cast<AvrChip *>(param);
    if (chip->m_incoming.empty()) {
        chip->m_delivering = false;
        return 0;
    }
    if (!chip->m_uart->receive(chip->m_incoming.front()))
        ++chip->m_counts.overruns;
    chip->m_incoming.pop_front();
    chip->m_lastDeliveryCycle = avr->cycle;
    if (chip->m_incoming.empty()) {
        chip->m_delivering = false;
        return 0;
    }
    return when + chip->frameCycles();
}

void AvrChip::transmitted(avr_irq_t *, uint32_t value, void *param)
{
    auto *chip = static_cast<AvrChip *>(param);
    if (chip->onTransmit)
        chip->onTransmit(uint8_t(value), chip->m_avr->cycle);
}

void AvrChip::stall(double ms)
{
    m_pendingStallCycles += uint64_t(std::llround(ms * m_options.frequency / 1000.0));
}

void AvrChip::eepromControlWritten(avr_irq_t *, uint32_t value, void *param)
{
    auto *chip = static_cast<AvrChip *>(param);
    if (value & EepromWriteEnable) {
        ++chip->m_counts.eepromWrites;
        chip->stall(chip->m_options.eepromWriteMs);
    }
}

ChipCounts AvrChip::counts() const
{
    ChipCounts counts = m_counts;
    counts.pageErases = m_selfProgramming->erases();
    counts.pageWrites = m_selfProgramming->writes();
    counts.failedPageWrites = m_selfProgramming->failedWrites();
    counts.ignoredSpm = m_selfProgramming->ignoredRequests();
    return counts;
}

QByteArray AvrChip::flash() const
{
    return QByteArray(reinterpret_cast<const char *>(m_avr->flash), qsizetype(m_avr->flashend) + 1);
}

QByteArray AvrChip::eeprom() const
{
    // The emulator copies its EEPROM into the buffer the request names.
    const auto size = qsizetype(m_options.model->eepromSize);
    QByteArray bytes(size, char(0xFF));
    avr_eeprom_desc_t desc{};
    desc.ee = reinterpret_cast<uint8_t *>(bytes.data());
    desc.offset = 0;
    desc.size = uint32_t(size);
    // It copies but reports -1 (no module "answered"), so the result says
    // nothing.
    avr_ioctl(m_avr, AVR_IOCTL_EEPROM_GET, &desc);
    return bytes;
}
