/*
 * Reads and writes the record's fields by role through the settings table, whose rows point at
 * either a text or a number member of Settings. The constructor fills every field from those rows'
 * defaults. It also holds the fixed entries of the port and baud rate lists.
 */
#include "app/settings.h"

#include "app/setting_table.h"

#include <array>


bool isTextSetting(SettingRole role)
{
    return settingRow(role).isText();
}

Settings::Settings()
{
    for (const SettingRow &row : settingTable()) {
        if (row.isText())
            this->*row.text = row.defaultValueText();
        else
            this->*row.number = row.defaultNumber;
    }
}

QString Settings::text(SettingRole role) const
{
    const SettingRow &row = settingRow(role);
    // Number settings come back in decimal, so a baud rate position of 3 reads as "3".
    return row.isText() ? this->*row.text : QString::number(this->*row.number);
}

void Settings::setText(SettingRole role, const QString &value)
{
    // Setting a number role by text, or a text role by number, leaves the record unchanged.
    if (const SettingRow &row = settingRow(role); row.isText())
        this->*row.text = value;
}

int Settings::number(SettingRole role) const
{
    const SettingRow &row = settingRow(role);
    return row.isText() ? 0 : this->*row.number;
}

void Settings::setNumber(SettingRole role, int value)
{
    if (const SettingRow &row = settingRow(role); !row.isText())
        this->*row.number = value;
}

int Settings::baudRate() const
{
    return baudRateEntry(baudRateIndex);
}

bool Settings::setComPortNumber(int number)
{
    if (number < 1 || number > ComPortCount)
        return false;
    // Positions count from 0, so "Com 3" is stored as position 2.
    comPortIndex = number - 1;
    return true;
}

bool Settings::setBaudRate(int rate)
{
    // A rate the list lacks, such as 300, gives -1 and is refused.
    const qsizetype position = baudRates().indexOf(rate);
    if (position < 0)
        return false;
    baudRateIndex = int(position);
    return true;
}

QString comPortEntry(int index)
{
    return comPortName(index + 1);
}

QString comPortName(int number)
{
    return QStringLiteral("Com %1").arg(number);
}

namespace {

// Sized by BaudRateCount, so that the list and its count cannot part.
constexpr std::array<int, BaudRateCount> Rates{1200, 2400, 4800, 9600, 14400, 19200, 38400, 56000, 57600, 115200};

} // namespace

int baudRateEntry(int index)
{
    // Positions outside the list, -1 for none included, give 0.
    return index >= 0 && index < BaudRateCount ? Rates[std::size_t(index)] : 0;
}

QList<int> baudRates()
{
    // Built once, on the first call, and returned from then on.
    static const QList<int> rates(Rates.begin(), Rates.end());
    return rates;
}
