#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <optional>

// The question a target may answer beside the download (our AVR bootloader
// does; tarnwick-sim with --question crc): the CRC-32 of a range of a memory,
// so that a host can skip pages that already hold a file's bytes and check a
// download afterwards.
//
//   "=" MEMORY START "," LENGTH "\r"   MEMORY "F" (flash) or "E" (EEPROM),
//                                      START and LENGTH 1 to 8 hex digits
//   "=" CRC "\r\n"                     the CRC in 8 upper-case hex digits,
//   "=?\r\n"                           or the question makes no sense
namespace CrcQuestion {

inline constexpr char Start = '=';
inline constexpr char End = '\r';
// What the ready answer carries after the version when the target answers it.
inline const QByteArray Announcement = " crc";

struct Range
{
    bool eeprom = false;
    quint32 start = 0;
    quint32 length = 0;
};

// Whether text (from the "=" on) may still grow into a question; false as
// soon as a character cannot belong to one, as the bootloader on the chip
// answers at once.
bool mayBecomeQuestion(const QByteArray &text);
// The range a whole question (with its "\r") asks for; nothing when it is
// flawed. The range is not checked against a memory.
std::optional<Range> parse(const QByteArray &text);

// CRC-32 as zip computes it.
quint32 crc32(const QByteArray &bytes);
QByteArray answer(quint32 crc);
QByteArray flawedAnswer();

} // namespace CrcQuestion
