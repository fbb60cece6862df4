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
    return row.isText() ? this->*row.text : QString::number(this->*row.number);
}

void Settings::setText(SettingRole role, const QString &value)
{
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

QString comPortEntry(int index)
{
    return QStringLiteral("Com %1").arg(index + 1);
}

int baudRateEntry(int index)
{
    static constexpr std::array<int, BaudRateCount> rates{1200, 2400, 4800, 9600, 14400,
                                                          19200, 38400, 56000, 57600, 115200};
    return index >= 0 && index < BaudRateCount ? rates[std::size_t(index)] : 0;
}
