#pragma once

#include "app/settings.h"

#include <QString>

// The sixteen settings where they live (the window's controls, a record), read
// one at a time at the moment of use: how the window hands its settings to a
// run (WindowRunSettings turns them into the run's terms).
class SettingsSource
{
public:
    virtual ~SettingsSource() = default;
    // A text setting (file name or protocol field); a number setting as text.
    virtual QString settingText(SettingRole role) = 0;
    // A list position or check box value; 0 for a text setting.
    virtual int settingNumber(SettingRole role) = 0;
};
