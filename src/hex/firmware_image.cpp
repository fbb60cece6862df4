/*
 * Keeps firmware bytes as sorted runs that never overlap or touch. add merges new bytes into those
 * runs, with the later bytes winning. firstDifference compares bytes with the ones already held
 * before they are added, and runs and size read the result.
 */
#include "hex/firmware_image.h"

#include <algorithm>

bool FirmwareImage::add(quint32 address, QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return true;
    const quint64 end = quint64(address) + quint64(bytes.size());
    if (end > quint64(1) << 32)
        return false;
    // Collect the new run with every run it overlaps or touches, then put
    // the merged run back.
    quint64 first = address;
    QByteArray merged = bytes.toByteArray();
    // upper_bound finds the first run starting after address; the run before it may still reach or
    // touch address, so it joins the merge.
    auto it = m_runs.upper_bound(address);
    if (it != m_runs.begin()) {
        auto before = std::prev(it);
        if (quint64(before->first) + quint64(before->second.size()) >= address)
            it = before;
    }
    // Runs starting at end or before it are merged too, so adjacent runs become one: a 4-byte run
    // at 0x100 plus 4 new bytes at 0x102 give one 6-byte run at 0x100, with the old bytes at 0x100
    // and 0x101 in front.
    while (it != m_runs.end() && quint64(it->first) <= end) {
        const quint64 runStart = it->first;
        const quint64 runEnd = runStart + quint64(it->second.size());
        if (runStart < first) {
            // The old run's bytes before the new ones stay.
            merged.prepend(it->second.left(qsizetype(first - runStart)));
            first = runStart;
        }
        if (runEnd > end) {
            // ... and so do its bytes after them.
            merged.append(it->second.mid(qsizetype(end - runStart)));
        }
        it = m_runs.erase(it);
    }
    m_runs.emplace(quint32(first), std::move(merged));
    return true;
}

std::optional<FirmwareImage::Difference> FirmwareImage::firstDifference(quint32 address, QByteArrayView bytes) const
{
    const quint64 end = quint64(address) + quint64(bytes.size());
    auto it = m_runs.upper_bound(address);
    if (it != m_runs.begin())
        it = std::prev(it);  // it may hold address
    for (; it != m_runs.end() && quint64(it->first) < end; ++it) {
        const quint64 runStart = it->first;
        const quint64 to = std::min(runStart + quint64(it->second.size()), end);
        // Only addresses both the run and the new bytes cover are compared; the first that differs
        // is reported with its old and new byte.
        for (quint64 at = std::max(runStart, quint64(address)); at < to; ++at) {
            const char before = it->second.at(qsizetype(at - runStart));
            const char after = bytes.at(qsizetype(at - address));
            if (before != after)
                return Difference{quint32(at), quint8(before), quint8(after)};
        }
    }
    return std::nullopt;
}

QList<FirmwareImage::Run> FirmwareImage::runs() const
{
    QList<Run> result;
    for (const auto &[address, bytes] : m_runs)
        result.append(Run{address, bytes});
    return result;
}

qint64 FirmwareImage::size() const
{
    qint64 total = 0;
    for (const auto &run : m_runs)
        total += run.second.size();
    return total;
}
