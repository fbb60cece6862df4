/*
 * Holds one row per setting in a compile-time table, built by helpers that fill in the fields each
 * kind of setting leaves unused. A static_assert checks that each role's file line is its
 * enumerator value plus one, and that each line from 1 to SettingCount has exactly one row.
 * settingTable gives the rows in the table's grouped order, settingsFileRows gives them in
 * file-line order, and settingRow finds a role's row through that sorted list.
 */
#include "app/setting_table.h"

#include <algorithm>
#include <array>

namespace {

using Kind = SettingRow::Kind;
using enum SettingRole;
using R = SettingRole;
using S = Settings;

constexpr SettingRow list(R role, int line, const char *control, const char *name, const char *option,
                          int Settings::*member, int defaultNumber, int count)
{
    // No meaning, text member or default text; the last two numbers are -1 and count - 1, so a
    // list of 3 entries gives -1 and 2.
    return {role, Kind::ListPosition, line, control, name, option, nullptr, nullptr, member, nullptr,
            defaultNumber, -1, count - 1};
}

constexpr SettingRow text(R role, Kind kind, int line, const char *control, const char *name,
                          const char *option, const char *meaning, QString Settings::*member,
                          const char *defaultText)
{
    // The number member stays null and the three numbers stay zero.
    return {role, kind, line, control, name, option, meaning, member, nullptr, defaultText, 0, 0, 0};
}

constexpr SettingRow protocol(R role, int line, const char *control, const char *name, const char *option,
                              const char *meaning, QString Settings::*member, const char *defaultText)
{
    return text(role, Kind::ProtocolText, line, control, name, option, meaning, member, defaultText);
}

constexpr SettingRow fileName(R role, int line, const char *control, const char *name, const char *option,
                              QString Settings::*member)
{
    // File names carry no meaning and default to the empty text.
    return text(role, Kind::FileName, line, control, name, option, nullptr, member, "");
}

constexpr SettingRow check(R role, int line, const char *control, const char *name, int Settings::*member,
                           int defaultNumber)
{
    // No option name; the last two numbers are 0 and 2.
    return {role, Kind::CheckState, line, control, name, nullptr, nullptr, nullptr, member, nullptr,
            defaultNumber, 0, 2};
}

// One row a setting, on one line each so that the table reads across.
constexpr std::array<SettingRow, SettingCount> Table{{
    // Connection
    list(ComPortIndex, 1, "Combo1", "COM port position", "port", &S::comPortIndex, 0, ComPortCount),
    list(BaudRateIndex, 2, "Combo2", "baud rate position", "baud", &S::baudRateIndex, 5, BaudRateCount),
    // Start Bootloader Characters
    protocol(JumpToBootloaderCommand, 6, "Text4", "jump to bootloader command", "jump-command", "makes the application jump to its bootloader", &S::jumpToBootloaderCommand, "$"),
    protocol(BootloaderActiveChar, 7, "Text5", "bootloader active character", "active-char", "the bootloader is active", &S::bootloaderActiveChar, "^"),
    protocol(StartDownloadSequence, 4, "Text2", "start download sequence", "start-sequence", "asks the bootloader whether it is ready", &S::startDownloadSequence, "@&$"),
    protocol(BootloaderReadyChar, 5, "Text3", "bootloader ready character", "ready-char", "the bootloader is ready", &S::bootloaderReadyChar, "?"),
    protocol(EepromWriteChar, 14, "Text12", "EEPROM write character", "eeprom-write-char", "announces an EEPROM file", &S::eepromWriteChar, "*"),
    // Download File Characters
    protocol(LineCompleteChar, 12, "Text6", "line complete character", "line-complete-char", "a line was written", &S::lineCompleteChar, "~"),
    protocol(PageErrorChar, 8, "Text7", "page error character", "page-error-char", "a flash page could not be written", &S::pageErrorChar, "%"),
    protocol(ChecksumErrorChar, 11, "Text10", "checksum error character", "checksum-error-char", "a line had a checksum error", &S::checksumErrorChar, "-"),
    protocol(FileCompleteErrorsChar, 9, "Text8", "file complete with errors character", "file-errors-char", "the file is complete, with errors", &S::fileCompleteErrorsChar, "#"),
    protocol(FileCompleteOkChar, 10, "Text9", "file complete OK character", "file-ok-char", "the file is complete, without errors", &S::fileCompleteOkChar, "@"),
    // The files
    check(FlashCheck, 16, "FlashCheck", "application check box state", &S::flashCheck, 1),
    fileName(ApplicationFile, 3, "Text1", "application file", "flash", &S::applicationFile),
    check(EepromCheck, 15, "EepromCheck", "EEPROM check box state", &S::eepromCheck, 0),
    fileName(EepromFile, 13, "Text11", "EEPROM file", "eeprom", &S::eepromFile),
}};

// Every role has one row, and the roles are numbered in the order of the
// file's lines.
constexpr bool oneRowPerLine()
{
    std::array<int, SettingCount> rowsOnLine{};
    for (const SettingRow &row : Table) {
        if (row.fileLine != int(row.role) + 1 || row.fileLine < 1 || row.fileLine > SettingCount)
            return false;
        ++rowsOnLine[std::size_t(row.fileLine - 1)];
    }
    // Table has SettingCount rows, so every line counted once means every role has a row and none
    // has two.
    return std::all_of(rowsOnLine.begin(), rowsOnLine.end(), [](int rows) { return rows == 1; });
}
static_assert(oneRowPerLine(), "each role needs one row, its file line matching its place in SettingRole");

} // namespace

std::span<const SettingRow> settingTable()
{
    return Table;
}

const SettingRow &settingRow(SettingRole role)
{
    // Index role of the line-sorted list holds the row on line role + 1, which the static_assert
    // makes this role's row.
    return *settingsFileRows().at(int(role));
}

const QList<const SettingRow *> &settingsFileRows()
{
    // Built once, on the first call; the pointers point into Table, which lives for the whole
    // program.
    static const QList<const SettingRow *> rows = [] {
        QList<const SettingRow *> sorted;
        for (const SettingRow &row : Table)
            sorted.append(&row);
        // Lines are unique, so the order is fully set and row i sits on line i + 1.
        std::sort(sorted.begin(), sorted.end(),
                  [](const SettingRow *a, const SettingRow *b) { return a->fileLine < b->fileLine; });
        return sorted;
    }();
    return rows;
}
