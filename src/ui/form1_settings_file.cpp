// The settings file: loading it into the controls, saving the controls into
// it, and File, Open and File, Save.

#include "app/app_info.h"
#include "app/settings_file.h"
#include "platform/failure.h"
#include "platform/prompt.h"
#include "ui/form1.h"

#include <QFileInfo>

namespace {

const QString SettingsFilter = QStringLiteral("Text Files (*.txt)|*.txt");

} // namespace

bool Form1::isTheSettingsFile(const QString &path) const
{
    const QFileInfo file(path);
    const QFileInfo settings(m_settingsFile);
    const QString canonical = file.canonicalFilePath();
    return canonical.isEmpty() ? file.absoluteFilePath() == settings.absoluteFilePath()
                               : canonical == settings.canonicalFilePath();
}

void Form1::LoadSettings(const QString &FilePath)
{
    try {
        // Each value shows in its control as soon as it is read.
        readSettingsFile(FilePath, [this](SettingRole role, const Settings &settings) {
            showSetting(role, settings);
        });
        if (isTheSettingsFile(FilePath))
            m_keepSettingsFile = false;
    } catch (const Failure &failure) {
        // A file that is not there yet (the first start) is made at
        // shutdown; one that is there but does not read is kept from it.
        const bool keep = isTheSettingsFile(FilePath) && QFileInfo::exists(FilePath);
        if (keep)
            m_keepSettingsFile = true;
        QString detail = failure.detail();
        if (keep)
            detail += QStringLiteral("\n\nThe file is left as it is: closing the window does not write over it. "
                                     "File, Save writes the settings on show into it.");
        // The values read so far stay visible behind the message; then every
        // value goes back to its default, never a mixture.
        m_prompt->warn(AppInfo::title(), loadFailureMessage(FilePath), detail);
        RestoreDefaults();
    }
}

void Form1::SaveSettings(const QString &FilePath)
{
    try {
        // The old file is replaced only once the new one is complete.
        writeSettingsFile(FilePath, currentSettings());
        if (isTheSettingsFile(FilePath))
            m_keepSettingsFile = false;
    } catch (const Failure &failure) {
        m_prompt->warn(AppInfo::title(), saveFailureMessage(FilePath), failure.detail());
    }
}

void Form1::openSettingsFile()
{
    try {
        BrowseDialog.setDialogTitle(QStringLiteral("Select File to Open"));
        BrowseDialog.setFilter(SettingsFilter);
        BrowseDialog.showOpen();
    } catch (const Failure &) {
        return; // cancelled: nothing is loaded, nothing shown
    }
    LoadSettings(BrowseDialog.fileName());
}

void Form1::saveSettingsFile()
{
    try {
        BrowseDialog.setDialogTitle(QStringLiteral("Select File to Save"));
        BrowseDialog.setFilter(SettingsFilter);
        BrowseDialog.showSave();
    } catch (const Failure &) {
        return;
    }
    SaveSettings(BrowseDialog.fileName());
}
