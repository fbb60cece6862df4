#pragma once

#include <QString>
#include <QTemporaryDir>

// A small tmpfs mounted on a temporary folder, to be filled up: a real file
// system with no space left. Mounting needs root (CAP_SYS_ADMIN); a test that
// cannot have one skips with whyNot(). Whatever the test does, the file system
// is unmounted when this goes.
//
//     FullDisk disk;
//     if (!disk.isMounted())
//         QSKIP(qPrintable(disk.whyNot()));
//     ... put the files the test needs on it ...
//     QVERIFY2(disk.fill(), qPrintable(disk.whyNot()));
class FullDisk
{
public:
    FullDisk();
    ~FullDisk();
    FullDisk(const FullDisk &) = delete;
    FullDisk &operator=(const FullDisk &) = delete;

    bool isMounted() const { return m_mounted; }
    // Why mounting or filling failed.
    QString whyNot() const { return m_whyNot; }
    QString path() const { return m_folder.path(); }
    QString filePath(const QString &name) const { return m_folder.filePath(name); }

    // Takes every free block with one file, named filler, until the file
    // system refuses more; then gives back room for spareBytes (rounded down
    // to whole blocks), so that a write can get part of its bytes onto the
    // disk before it fails.
    bool fill(qint64 spareBytes = 0);

    // The name of the file that fill() makes.
    static QString fillerName();

private:
    QTemporaryDir m_folder;
    bool m_mounted = false;
    QString m_whyNot;
};
