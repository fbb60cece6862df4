/*
 * Fills the window's services from the scripted parts. The port callbacks capture this, so this
 * object must outlive the window, and later edits to the port lists are seen.
 */
#include "support/scripted_services.h"

Form1Services ScriptedServices::services()
{
    Form1Services services;
    services.prompt = &prompt;
    services.filePicker = &picker;
    services.settingsFile = settingsFile();
    services.showSplash = showSplash;
    services.splashMs = splashMs;
    services.programFolder = folder.path();
    services.portLister = [this] { return systemPorts; };
    services.portIdentities = [this] { return portIdentities; };
    return services;
}

QString ScriptedServices::settingsFile() const
{
    return folder.filePath(QStringLiteral("tarnwick.txt"));
}
