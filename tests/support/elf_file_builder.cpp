/*
 * Builds an ELF image in memory from an ElfLayout. Writer appends little-endian fields, its
 * address-sized ones 4 or 8 bytes wide by the file's class. elfFileBytes first works out every
 * offset, then writes the header, one PT_LOAD program header per piece, the pieces' bytes, the
 * section name table and, when asked, the section headers; nothing is padded, and each segment and
 * section gives an alignment of 1.
 */
#include "support/elf_file_builder.h"

namespace {

// Fields written little-endian, in the width the file's class gives them.
class Writer
{
public:
    explicit Writer(bool wide) : m_wide(wide) {}

    void u16(quint64 value) { put(value, 2); }
    void u32(quint64 value) { put(value, 4); }
    void u64(quint64 value) { put(value, 8); }
    // An address, offset or size: 4 bytes in a 32-bit file, 8 in a 64-bit one.
    void word(quint64 value) { put(value, m_wide ? 8 : 4); }
    void bytes(const QByteArray &bytes) { m_out += bytes; }
    const QByteArray &out() const { return m_out; }

private:
    void put(quint64 value, int size)
    {
        // Least significant byte first; bits above size bytes are dropped, so u16(0x12345) writes
        // 45 23.
        for (int i = 0; i < size; ++i)
            m_out.append(char(value >> (8 * i)));
    }

    bool m_wide;
    QByteArray m_out;
};

constexpr quint32 PtLoad = 1;
constexpr quint32 ShtProgbits = 1;
constexpr quint32 ShtStrtab = 3;
constexpr quint64 ShfAllocExec = 0x2 | 0x4;

} // namespace

QByteArray elfFileBytes(const ElfLayout &layout)
{
    const bool wide = layout.wide;
    // The ELF32 and ELF64 sizes of the file header, a program header and a section header.
    const quint64 headerSize = wide ? 64 : 52;
    const quint64 segmentSize = wide ? 56 : 32;
    const quint64 sectionSize = wide ? 64 : 40;
    const auto segments = quint64(layout.pieces.size());

    // The layout: header, program headers, the pieces' bytes, the section
    // names, the section headers (the null one, a piece's each, the names').
    QList<quint64> offsets;
    quint64 at = headerSize + segments * segmentSize;
    for (const ElfLayout::Piece &piece : layout.pieces) {
        offsets.append(at);
        at += quint64(piece.bytes.size());
    }
    // The name table opens with the empty name at offset 0, which the null section uses; with one
    // piece named .text it holds a zero byte, .text and a zero byte, .shstrtab and a zero byte, 17
    // bytes in all, with the piece's name at 1 and .shstrtab's at 7.
    QByteArray names(1, '\0');
    QList<quint64> nameOffsets;
    for (const ElfLayout::Piece &piece : layout.pieces) {
        nameOffsets.append(quint64(names.size()));
        names += piece.section + '\0';
    }
    const quint64 namesName = quint64(names.size());
    names += QByteArray(".shstrtab") + '\0';
    const quint64 namesOffset = at;
    const quint64 sectionTable = namesOffset + quint64(names.size());
    // The null section, one per piece and the name table's; a 32-bit file with one piece of n
    // bytes puts the piece at 52 + 32 = 84, the names at 84 + n and, with the 17 bytes of names
    // above, the section table at 101 + n.
    const quint64 sections = layout.sectionHeaders ? segments + 2 : 0;

    Writer w(wide);
    w.bytes(QByteArray("\x7f" "ELF", 4));
    // Identification: class 2 for 64-bit or 1 for 32-bit, 1 for little-endian data, version 1,
    // then zeros up to 16 bytes.
    w.bytes(QByteArray(1, char(wide ? 2 : 1)) + QByteArray(1, 1) + QByteArray(1, 1) + QByteArray(9, '\0'));
    w.u16(2);  // ET_EXEC
    w.u16(layout.machine);
    w.u32(1);  // EV_CURRENT
    w.word(layout.entry);
    w.word(segments ? headerSize : 0);
    w.word(layout.sectionHeaders ? sectionTable : 0);
    w.u32(0);  // flags
    w.u16(headerSize);
    w.u16(segmentSize);
    w.u16(segments);
    w.u16(sectionSize);
    w.u16(sections);
    // The name table's section is the last header, so its index is one less than the count.
    w.u16(layout.sectionHeaders ? sections - 1 : 0);

    for (qsizetype i = 0; i < layout.pieces.size(); ++i) {
        const ElfLayout::Piece &piece = layout.pieces.at(i);
        const auto size = quint64(piece.bytes.size());
        w.u32(PtLoad);
        // The ELF64 program header has p_flags right after p_type, the ELF32 one after p_memsz, so
        // the flags go in one of two places.
        if (wide)
            w.u32(0x5);  // flags: read, execute
        w.word(offsets.at(i));
        w.word(piece.vaddr);
        w.word(piece.paddr);
        w.word(size);  // filesz
        w.word(size);  // memsz
        if (!wide)
            w.u32(0x5);
        w.word(1);  // align
    }
    for (const ElfLayout::Piece &piece : layout.pieces)
        w.bytes(piece.bytes);
    w.bytes(names);
    if (!layout.sectionHeaders)
        return w.out();

    const auto section = [&](quint64 name, quint32 type, quint64 flags, quint64 address, quint64 offset,
                             quint64 size) {
        w.u32(name);
        w.u32(type);
        w.word(flags);
        w.word(address);
        w.word(offset);
        w.word(size);
        w.u32(0);  // link
        w.u32(0);  // info
        w.word(1); // align
        w.word(0); // entry size
    };
    section(0, 0, 0, 0, 0, 0);
    for (qsizetype i = 0; i < layout.pieces.size(); ++i) {
        const ElfLayout::Piece &piece = layout.pieces.at(i);
        section(nameOffsets.at(i), ShtProgbits, ShfAllocExec, piece.vaddr, offsets.at(i), quint64(piece.bytes.size()));
    }
    section(namesName, ShtStrtab, 0, 0, namesOffset, quint64(names.size()));
    return w.out();
}
