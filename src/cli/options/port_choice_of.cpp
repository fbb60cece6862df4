/*
 * Turns one --port value into a PortChoice by running it through the --port reader on a scratch
 * CliOptions and taking the field that reader filled.
 */
#include "cli/options/port_choice_of.h"

#include "cli/options/cli_options.h"
#include "cli/options/option_readers.h"

std::optional<PortChoice> portChoiceOfValue(const QString &value)
{
    CliOptions named;
    if (!readPortOption({value}, named).isEmpty())
        return std::nullopt;
    PortChoice choice;
    // Selector is tried first, then device path, then Com number; a value the reader accepts that
    // fills none of them gives nullopt.
    if (named.serial.portSelector) {
        choice.kind = PortChoice::Kind::Selector;
        choice.selector = named.serial.portSelector;
    } else if (!named.portDevice.isEmpty()) {
        choice.kind = PortChoice::Kind::Device;
        choice.device = named.portDevice;
    } else if (named.comPortNumber) {
        choice.kind = PortChoice::Kind::ComNumber;
        choice.comNumber = *named.comPortNumber;
    } else {
        return std::nullopt;
    }
    return choice;
}
