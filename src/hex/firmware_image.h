#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QtGlobal>

#include <map>
#include <optional>

// The memory of the target a firmware file is sent for.
enum class ImageMemory { Flash, Eeprom };

// Bytes at addresses, as a firmware file other than Intel HEX describes them
// once it is read (ELF, S-record, raw binary), before it is written out as
// Intel HEX records.
class FirmwareImage
{
public:
    struct Run
    {
        quint32 address = 0;
        QByteArray bytes;
    };

    // Bytes from address on; where they fall on bytes added before, they
    // replace them, as a later record of a file overwrites an earlier one.
    // Bytes beyond the 32-bit address space are refused (false, nothing
    // added).
    bool add(quint32 address, QByteArrayView bytes);

    // A byte that bytes added from address on would replace with a
    // different one.
    struct Difference
    {
        quint32 address = 0;
        quint8 before = 0;  // the byte there now
        quint8 after = 0;   // the byte that would replace it
    };
    // The first such byte; nothing when the bytes agree with those already
    // there or fall where there are none.
    std::optional<Difference> firstDifference(quint32 address, QByteArrayView bytes) const;

    // The bytes in runs without gaps, in address order.
    QList<Run> runs() const;
    bool isEmpty() const { return m_runs.empty(); }
    qint64 size() const;

    // Where the program starts, when the file says.
    std::optional<quint32> startAddress;

private:
    // Runs by their first address: none overlaps or touches another.
    std::map<quint32, QByteArray> m_runs;
};
