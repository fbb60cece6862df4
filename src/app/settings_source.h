#pragma once

#include "app/settings.h"

#include <QString>

// Where a download reads its settings: at the moment it needs each one, so
// that a value changed during a run (a field the window leaves editable, a
// menu command) is seen where the run reads it next.
class SettingsSource
{
public:
    virtual ~SettingsSource() = default;
    // A text setting (file name or protocol field); a number setting as text.
    virtual QString settingText(SettingRole role) = 0;
    // A list position or check box value; 0 for a text setting.
    virtual int settingNumber(SettingRole role) = 0;
};

// A settings record as the source: the front ends without a window.
class RecordSettingsSource : public SettingsSource
{
public:
    explicit RecordSettingsSource(Settings &record) : m_record(record) {}
    QString settingText(SettingRole role) override { return m_record.text(role); }
    int settingNumber(SettingRole role) override { return m_record.number(role); }

private:
    Settings &m_record;
};
