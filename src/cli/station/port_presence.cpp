#include "cli/station/port_presence.h"

#include "app/app_info.h"
#include "cli/options/port_choice_of.h"
#include "platform/port_identity.h"
#include "platform/port_map.h"

#include <QFileInfo>

PortPresence portPresence(const QString &port)
{
    PortPresence presence;
    // Each --port was read as a port when the options were.
    const std::optional<PortChoice> choice = portChoiceOfValue(port);
    if (!choice)
        return presence;
    if (choice->kind == PortChoice::Kind::Selector) {
        QString problem;
        presence.device = selectPort(*choice->selector, systemPortIdentities(), &problem);
        // None matching is what an unplugged board looks like; several is
        // worth saying.
        if (presence.device.isEmpty() && !problem.endsWith(QLatin1String("no serial adapter matches")))
            presence.problem = problem;
        return presence;
    }
    QString path = choice->device;
    if (choice->kind == PortChoice::Kind::ComNumber) {
        const PortMap map(AppInfo::settingsFolder());
        path = comPortDevice(choice->comNumber, map.resolver(), map.explainer()).path;
    }
    if (!path.isEmpty() && QFileInfo::exists(path))
        presence.device = path;
    return presence;
}
