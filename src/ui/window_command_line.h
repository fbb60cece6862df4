#pragma once

#include <QString>

// What the window program was asked on its command line. The window itself
// reads no options; these answer before any display is needed, so that
// --help works over ssh and scripts can ask whether the window can open.
struct WindowCommandLine
{
    enum class Action { Window, Help, Version, CheckDisplay, Refused };
    Action action = Action::Window;
    QString refused;  // the option that was not understood

    static WindowCommandLine parse(int argc, char **argv);
};

// The text of --help, ending in a line end.
QString windowHelpText();
