#include "hex/elf_reader.h"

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
    QString name;
};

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
        for (const GElf_Phdr &segment : segments) {
            if (segment.p_type == PT_LOAD && segment.p_filesz > 0)
                pieces.push_back({segment.p_paddr, segment.p_offset, segment.p_filesz, QStringLiteral("a segment")});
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
        pieces.push_back({loadAddress(section, segments), section.sh_offset, section.sh_size,
                          name ? QString::fromLatin1(name) : QStringLiteral("a section")});
    }
    return pieces;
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
    FirmwareImage image;
    for (const Piece &piece : *pieces) {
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
        if (address + piece.size > quint64(1) << 32) {
            *problem = QStringLiteral("%1 loads at 0x%2, beyond the 4 GiB an Intel HEX file can address")
                           .arg(piece.name)
                           .arg(address, 0, 16);
            return std::nullopt;
        }
        image.add(quint32(address), content.sliced(qsizetype(piece.offset), qsizetype(piece.size)));
    }
    if (image.isEmpty()) {
        *problem = avr && memory == ImageMemory::Eeprom
            ? QStringLiteral("no EEPROM data: the program has no .eeprom section")
            : QStringLiteral("no data to load: no section or segment with contents");
        return std::nullopt;
    }
    if (header.e_entry != 0 && memory == ImageMemory::Flash)
        image.startAddress = quint32(header.e_entry);
    return image;
}

} // namespace ElfFile
