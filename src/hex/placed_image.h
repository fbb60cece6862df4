#pragma once

#include "hex/firmware_image.h"

#include <QByteArrayView>
#include <QString>

#include <optional>
#include <vector>

// An image put together piece by piece from one file, each piece known by
// its place in the file (an S-record file's line, an ELF file's section or
// segment). Two places that put different bytes at one address leave open
// which of them the firmware is: such a file is refused with both named,
// where an image alone would let the later one win unseen. Places that
// agree may overlap.
class PlacedImage
{
public:
    struct Clash
    {
        FirmwareImage::Difference byte;
        int earlierPlace = 0;  // the place that put the byte there before

        // "puts AA at 0x103, where line 1 put 04", the earlier place named
        // as given.
        QString text(const QString &earlier) const;
    };

    // Where bytes from address on would replace a byte an earlier place put
    // there with another; nothing when they agree or fall where there are
    // none.
    std::optional<Clash> clash(quint32 address, QByteArrayView bytes) const;

    // Adds bytes from a place, as FirmwareImage::add does (false, nothing
    // added, for bytes beyond the 32-bit address space).
    bool add(quint32 address, QByteArrayView bytes, int place);

    const FirmwareImage &image() const { return m_image; }

private:
    struct Piece
    {
        quint32 address = 0;
        qsizetype size = 0;
        int place = 0;
    };

    FirmwareImage m_image;
    std::vector<Piece> m_pieces;
};
