#pragma once

#include "download/download_observer.h"

#include <QByteArray>
#include <QHash>
#include <QPair>
#include <QString>

#include <optional>

// What a front end read of the files to send before the port opened, by
// memory: the run sends these copies instead of reading the files again.
// One file may be both memories' (an AVR program's ELF), each read its own
// way.
class FilesRead
{
public:
    void keep(MemoryKind memory, const QString &path, const QByteArray &content)
    {
        m_files.insert(memory, {path, content});
    }
    void clear() { m_files.clear(); }
    // The copy of that memory's file, when it was read from this path.
    std::optional<QByteArray> find(MemoryKind memory, const QString &path) const
    {
        const auto found = m_files.constFind(memory);
        if (found == m_files.constEnd() || found->first != path)
            return std::nullopt;
        return found->second;
    }

private:
    QHash<MemoryKind, QPair<QString, QByteArray>> m_files;
};
