#include "hex/placed_image.h"

#include <algorithm>

QString PlacedImage::Clash::text(const QString &earlier) const
{
    const auto hex2 = [](quint8 value) { return QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0')).toUpper(); };
    return QStringLiteral("puts %1 at 0x%2, where %3 put %4")
        .arg(hex2(byte.after))
        .arg(byte.address, 0, 16)
        .arg(earlier, hex2(byte.before));
}

std::optional<PlacedImage::Clash> PlacedImage::clash(quint32 address, QByteArrayView bytes) const
{
    const std::optional<FirmwareImage::Difference> byte = m_image.firstDifference(address, bytes);
    if (!byte)
        return std::nullopt;
    // Every piece that holds the address put the same byte there, or it
    // would have been refused: the first one found is as good as any.
    const auto holder = std::find_if(m_pieces.cbegin(), m_pieces.cend(), [&](const Piece &piece) {
        return byte->address >= piece.address && byte->address - piece.address < quint64(piece.size);
    });
    return Clash{*byte, holder == m_pieces.cend() ? 0 : holder->place};
}

bool PlacedImage::add(quint32 address, QByteArrayView bytes, int place)
{
    if (!m_image.add(address, bytes))
        return false;
    if (!bytes.isEmpty())
        m_pieces.push_back({address, bytes.size(), place});
    return true;
}
