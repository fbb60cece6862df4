#pragma once

#include <QByteArray>
#include <QList>
#include <QtGlobal>

// Small ELF files written byte by byte for tests, little-endian, 32- or
// 64-bit: one loadable segment a piece, and with section headers one section
// a piece covering its segment, so that a file can say what no linker would
// write (a segment across 4 GiB, two segments at one address) and the
// reader's refusal is seen. Hand-made, apart from the reader's libelf.
//
//     ElfLayout layout;
//     layout.pieces = {{".text", 0x0, 0x0, code}};
//     writeFile(path, elfFileBytes(layout));
struct ElfLayout
{
    // The machine numbers of the ELF header (e_machine) the tests use.
    static constexpr quint16 Avr = 83;
    static constexpr quint16 Arm = 40;

    struct Piece
    {
        QByteArray section;  // the section's name, with section headers
        quint64 paddr = 0;   // where the segment is stored (its load address)
        quint64 vaddr = 0;   // where it runs; the section's address
        QByteArray bytes;
    };

    bool wide = false;  // ELFCLASS64 rather than ELFCLASS32
    quint16 machine = Avr;
    bool sectionHeaders = true;
    quint64 entry = 0;
    QList<Piece> pieces;
};

QByteArray elfFileBytes(const ElfLayout &layout);
