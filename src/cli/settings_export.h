#pragma once

struct SettingsExport;

// --write-settings FILE: the settings a run with these options would use (the
// defaults or --settings, with every option given applied), written to FILE in
// the settings file's format, for the window or a later --settings. Returns the
// exit status; messages go to standard error.
int writeSettings(const SettingsExport &job);
