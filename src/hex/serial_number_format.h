#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// How a serial number is laid out in a board's memory.
struct SerialNumberFormat
{
    enum class Kind { U16Le, U32Le, U32Be, U64Le, AsciiDecimal, AsciiHex };
    Kind kind = Kind::U32Le;
    int width = 4;  // bytes: the integer's size, or the number of characters

    QString text() const;  // as --serial-format takes it: "u32le", "ascii:8", ...
};

// Reads "u16le", "u32le", "u32be", "u64le", "ascii:N" (N decimal digits,
// leading zeros) or "hex:N" (N upper-case hex digits), N from 1 to 20.
// Nothing, and why in *problem, for anything else.
std::optional<SerialNumberFormat> readSerialNumberFormat(const QString &text, QString *problem);

// The bytes of a number in that format. Nothing, and why in *problem, for a
// number below 0 or one the format has no room for: a number is never cut.
std::optional<QByteArray> serialNumberBytes(qint64 number, const SerialNumberFormat &format, QString *problem);

// Whether a number in that format can go at address: all its bytes below
// 4 GiB, all an Intel HEX file can address, or its last ones would wrap to
// address 0 and the number be cut. Empty, or what is wrong ("u32le takes 4
// bytes, which run past ..."), whatever the memory.
QString serialNumberPlaceProblem(quint32 address, const SerialNumberFormat &format);
