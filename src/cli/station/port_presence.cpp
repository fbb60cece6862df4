#include "cli/station/port_presence.h"

#include "app/app_info.h"
#include "cli/options/cli_options.h"
#include "cli/options/option_readers.h"
#include "platform/port_identity.h"
#include "platform/port_map.h"

#include <QFileInfo>

PortPresence portPresence(const QString &port)
{
    CliOptions named;
    PortPresence presence;
    presence.problem = readPortOption({port}, named);
    if (!presence.problem.isEmpty())
        return presence;
    if (named.serial.portSelector) {
        QString problem;
        presence.device = selectPort(*named.serial.portSelector, systemPortIdentities(), &problem);
        // None matching is what an unplugged board looks like; several is
        // worth saying.
        if (presence.device.isEmpty() && !problem.endsWith(QLatin1String("no serial adapter matches")))
            presence.problem = problem;
        return presence;
    }
    QString path = named.portDevice;
    if (path.isEmpty() && named.comPortNumber) {
        const PortMap map(AppInfo::settingsFolder());
        path = comPortDevice(*named.comPortNumber, map.resolver(), map.explainer()).path;
    }
    if (!path.isEmpty() && QFileInfo::exists(path))
        presence.device = path;
    return presence;
}
