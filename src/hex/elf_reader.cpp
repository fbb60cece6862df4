#include "hex/elf_reader.h"

#include "hex/placed_image.h"

#include <gelf.h>
#include <libelf.h>

#include <memory>
#include <vector>

namespace ElfFile {

namespace {

// Where the AVR toolchain puts each memory in the one address space of its
// ELF files.
constexpr quint64 AvrRamBase = 0x800000;
constexpr quint64 AvrEepromBase = 0x810000;
constexpr quint64 AvrEepromEnd = 0x820000;

struct ElfCloser
{
    void operator()(Elf *elf) const { elf_end(elf); }
};

// The machines an ELF file is likeliest to be for, by name; others by number.
QString machineName(quint16 machine)
{
    static const struct
    {
        quint16 number;
        const char *name;
    } Names[] = {
        {EM_NONE, "no machine"},     {EM_386, "Intel 80386"}, {EM_68K, "Motorola 68000"}, {EM_MIPS, "MIPS"},
        {EM_PPC, "PowerPC"},         {EM_ARM, "ARM"},         {EM_SH, "SuperH"},          {EM_X86_64, "x86-64"},
        {EM_XTENSA, "Xtensa"},       {EM_MSP430, "MSP430"},   {EM_8051, "8051"},          {EM_AARCH64, "AArch64"},
        {EM_RISCV, "RISC-V"},
    };
    for (const auto &named : Names) {
        if (named.number == machine)
            return QStringLiteral("%1 (machine %2)").arg(QLatin1String(named.name)).arg(machine);
    }
    return QStringLiteral("machine %1").arg(machine);
}

QString libraryError()
{
    const char *message = elf_errmsg(-1);
    return message ? QString::fromLocal8Bit(message) : QStringLiteral("unknown libelf error");
}

// Bytes of the file at a load address.
struct Piece
{
    quint64 address = 0;
    quint64 offset = 0;
    quint64 size = 0;
    QString name;   // a section's name, or "a segment"
    QString place;  // which one: a section's name, or "segment 2" as readelf counts them
};

constexpr quint64 AddressSpace = quint64(1) << 32;

// The load address of a section is where the segment that holds it is
// loaded: an AVR program's .data runs at 0x800100 and is stored in the flash
// after .text. A section in no segment (an object file) loads where it runs.
quint64 loadAddress(const GElf_Shdr &section, const std::vector<GElf_Phdr> &segments)
{
    for (const GElf_Phdr &segment : segments) {
        if (segment.p_type == PT_LOAD && section.sh_offset >= segment.p_offset
            && section.sh_offset + section.sh_size <= segment.p_offset + segment.p_filesz
            && section.sh_addr >= segment.p_vaddr)
            return segment.p_paddr + (section.sh_addr - segment.p_vaddr);
    }
    return section.sh_addr;
}

std::optional<std::vector<Piece>> loadedPieces(Elf *elf, QString *problem)
{
    size_t segmentCount = 0;
    size_t sectionCount = 0;
    size_t namesIndex = 0;
    if (elf_getphdrnum(elf, &segmentCount) != 0 || elf_getshdrnum(elf, &sectionCount) != 0
        || (sectionCount > 0 && elf_getshdrstrndx(elf, &namesIndex) != 0)) {
        *problem = libraryError();
        return std::nullopt;
    }
    std::vector<GElf_Phdr> segments;
    for (size_t i = 0; i < segmentCount; ++i) {
        GElf_Phdr segment;
        if (!gelf_getphdr(elf, int(i), &segment)) {
            *problem = libraryError();
            return std::nullopt;
        }
        segments.push_back(segment);
    }
    std::vector<Piece> pieces;
    if (sectionCount <= 1) {
        // Section headers stripped: the segments are all there is.
        for (size_t i = 0; i < segments.size(); ++i) {
            const GElf_Phdr &segment = segments.at(i);
            if (segment.p_type == PT_LOAD && segment.p_filesz > 0)
                pieces.push_back({segment.p_paddr, segment.p_offset, segment.p_filesz, QStringLiteral("a segment"),
                                  QStringLiteral("segment %1").arg(i)});
        }
        return pieces;
    }
    for (Elf_Scn *scn = elf_nextscn(elf, nullptr); scn; scn = elf_nextscn(elf, scn)) {
        GElf_Shdr section;
        if (!gelf_getshdr(scn, &section)) {
            *problem = libraryError();
            return std::nullopt;
        }
        if (!(section.sh_flags & SHF_ALLOC) || section.sh_type == SHT_NOBITS || section.sh_size == 0)
            continue;
        const char *name = elf_strptr(elf, namesIndex, section.sh_name);
        const QString shown = name ? QString::fromLatin1(name) : QStringLiteral("a section");
        pieces.push_back({loadAddress(section, segments), section.sh_offset, section.sh_size, shown,
                          name ? shown : QStringLiteral("section %1").arg(elf_ndxscn(scn))});
    }
    return pieces;
}

// The pieces of the memory asked for, each at its address in that memory,
// as one image; nothing, with why in *problem, for a piece beyond 4 GiB or
// past the end of the file, or one that puts other bytes where an earlier one
// put its own.
std::optional<FirmwareImage> placedPieces(QByteArrayView content, const std::vector<Piece> &pieces, bool avr,
                                          ImageMemory memory, QString *problem)
{
    PlacedImage placed;
    for (size_t i = 0; i < pieces.size(); ++i) {
        const Piece &piece = pieces.at(i);
        // Whatever memory is read: an AVR program's piece across 4 GiB would
        // otherwise pass for RAM or fuses and be left out without a word.
        if (piece.address >= AddressSpace || piece.size > AddressSpace - piece.address) {
            *problem = QStringLiteral("%1 loads at 0x%2, beyond the 4 GiB an Intel HEX file can address")
                           .arg(piece.name)
                           .arg(piece.address, 0, 16);
            return std::nullopt;
        }
        quint64 address = piece.address;
        if (avr) {
            const bool eeprom = address >= AvrEepromBase && address < AvrEepromEnd;
            if (memory == ImageMemory::Eeprom ? !eeprom : address >= AvrRamBase)
                continue;
            if (eeprom)
                address -= AvrEepromBase;
        }
        if (piece.offset > quint64(content.size()) || piece.size > quint64(content.size()) - piece.offset) {
            *problem = QStringLiteral("%1 lies past the end of the file (the file is cut short)").arg(piece.name);
            return std::nullopt;
        }
        const QByteArrayView bytes = content.sliced(qsizetype(piece.offset), qsizetype(piece.size));
        if (const std::optional<PlacedImage::Clash> clash = placed.clash(quint32(address), bytes)) {
            *problem = piece.place + u' ' + clash->text(pieces.at(size_t(clash->earlierPlace)).place);
            return std::nullopt;
        }
        placed.add(quint32(address), bytes, int(i));
    }
    return placed.image();
}

} // namespace

std::optional<FirmwareImage> readImage(QByteArrayView content, ImageMemory memory, QString *problem)
{
    QString ignored;
    if (!problem)
        problem = &ignored;
    if (elf_version(EV_CURRENT) == EV_NONE) {
        *problem = QStringLiteral("libelf is too old for this program: ") + libraryError();
        return std::nullopt;
    }
    // libelf reads from memory it may write to; the caller's bytes stay as
    // they are.
    QByteArray copy = content.toByteArray();
    const std::unique_ptr<Elf, ElfCloser> elf(elf_memory(copy.data(), size_t(copy.size())));
    if (!elf) {
        *problem = QStringLiteral("not an ELF file: ") + libraryError();
        return std::nullopt;
    }
    if (elf_kind(elf.get()) != ELF_K_ELF) {
        *problem = QStringLiteral("its ELF header is not sound: an unknown class, byte order or version");
        return std::nullopt;
    }
    GElf_Ehdr header;
    if (!gelf_getehdr(elf.get(), &header)) {
        *problem = QStringLiteral("the ELF header cannot be read: ") + libraryError();
        return std::nullopt;
    }
    // libelf reads the tables lazily and may pass over one that lies past
    // the end as if it were not there: a file cut short would lose sections
    // without a word.
    const auto within = [&](quint64 offset, quint64 count, quint64 size) {
        return offset <= quint64(content.size()) && count * size <= quint64(content.size()) - offset;
    };
    if (!within(header.e_phoff, header.e_phnum, header.e_phentsize)
        || !within(header.e_shoff, header.e_shnum, header.e_shentsize)) {
        *problem = QStringLiteral("its header tables lie past the end of the file (the file is cut short)");
        return std::nullopt;
    }
    const std::optional<std::vector<Piece>> pieces = loadedPieces(elf.get(), problem);
    if (!pieces)
        return std::nullopt;

    const bool avr = header.e_machine == EM_AVR;
    std::optional<FirmwareImage> placed = placedPieces(content, *pieces, avr, memory, problem);
    if (!placed)
        return std::nullopt;
    FirmwareImage image = *placed;
    if (image.isEmpty()) {
        *problem = avr && memory == ImageMemory::Eeprom
            ? QStringLiteral("no EEPROM data: the program has no .eeprom section")
            : QStringLiteral("no data to load: no section or segment with contents");
        return std::nullopt;
    }
    if (header.e_entry != 0 && memory == ImageMemory::Flash) {
        if (header.e_entry >= AddressSpace) {
            *problem = QStringLiteral("its entry point 0x%1 lies beyond the 4 GiB an Intel HEX file can address")
                           .arg(header.e_entry, 0, 16);
            return std::nullopt;
        }
        image.startAddress = quint32(header.e_entry);
    }
    return image;
}

QString otherMachineNote(QByteArrayView content)
{
    if (elf_version(EV_CURRENT) == EV_NONE)
        return {};
    QByteArray copy = content.toByteArray();
    const std::unique_ptr<Elf, ElfCloser> elf(elf_memory(copy.data(), size_t(copy.size())));
    GElf_Ehdr header;
    if (!elf || elf_kind(elf.get()) != ELF_K_ELF || !gelf_getehdr(elf.get(), &header) || header.e_machine == EM_AVR)
        return {};
    return QStringLiteral("an ELF file for %1, not the AVR: read at its physical addresses, without the AVR's "
                          "split into flash and EEPROM")
        .arg(machineName(header.e_machine));
}

} // namespace ElfFile
