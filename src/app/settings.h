#pragma once

#include <QList>
#include <QString>

// The sixteen settings, in the order in which the settings file stores them.
// Each lives in a control of the main window; these role names are how the
// rest of the program refers to them.
enum class SettingRole {
    ComPortIndex,
    BaudRateIndex,
    ApplicationFile,
    StartDownloadSequence,
    BootloaderReadyChar,
    JumpToBootloaderCommand,
    BootloaderActiveChar,
    PageErrorChar,
    FileCompleteErrorsChar,
    FileCompleteOkChar,
    ChecksumErrorChar,
    LineCompleteChar,
    EepromFile,
    EepromWriteChar,
    EepromCheck,
    FlashCheck,
};

inline constexpr int SettingCount = 16;

// True for the twelve texts (file names and protocol fields); false for the two
// list positions and the two check box states.
bool isTextSetting(SettingRole role);

// A ticked file needs a name of at least two characters: a shorter one names
// no file (the window asks for one instead of sending).
inline bool namesAFile(const QString &name)
{
    return name.size() >= 2;
}

// The sixteen values as plain data, for the settings file and the front ends
// that have no window. Numbers: list positions (-1 none) and check box states
// (0 clear, 1 ticked, 2 grey). What each value is, its default included, is
// in the settings table (setting_table.h).
struct Settings
{
    // The defaults.
    Settings();

    int comPortIndex;
    int baudRateIndex;
    QString applicationFile;
    QString startDownloadSequence;
    QString bootloaderReadyChar;
    QString jumpToBootloaderCommand;
    QString bootloaderActiveChar;
    QString pageErrorChar;
    QString fileCompleteErrorsChar;
    QString fileCompleteOkChar;
    QString checksumErrorChar;
    QString lineCompleteChar;
    QString eepromFile;
    QString eepromWriteChar;
    int eepromCheck;
    int flashCheck;

    static Settings defaults() { return {}; }

    // The port and the rate that the list positions choose, by what they are:
    // N for "Com N" (0 or less when no entry is chosen), the rate in bits per
    // second (0 when none). Choosing what the lists do not hold is refused
    // (false) and changes nothing.
    int comPortNumber() const { return comPortIndex + 1; }
    int baudRate() const;
    bool setComPortNumber(int number);
    bool setBaudRate(int rate);

    QString text(SettingRole role) const;
    void setText(SettingRole role, const QString &value);
    int number(SettingRole role) const;
    void setNumber(SettingRole role, int value);

    bool operator==(const Settings &) const = default;
};

// The entries of the two lists, in their fixed order.
inline constexpr int ComPortCount = 8;
QString comPortEntry(int index);           // "Com 1" ... "Com 8"
QString comPortName(int number);           // "Com N"
inline constexpr int BaudRateCount = 10;
int baudRateEntry(int index);              // 1200 ... 115200
QList<int> baudRates();                    // the list's rates, in its order
