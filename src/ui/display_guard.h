#pragma once

#include <QString>
#include <QStringList>

// Watches the creation of the application object. Qt ends a program whose
// display cannot be reached (DISPLAY unset, or naming a server that does not
// answer) with an abort and a core dump, after messages about plugins that
// point the user the wrong way; while a guard lives, that end becomes one line
// on standard error naming the display, and exit status 1.
class DisplayGuard
{
public:
    DisplayGuard();
    ~DisplayGuard();
    DisplayGuard(const DisplayGuard &) = delete;
    DisplayGuard &operator=(const DisplayGuard &) = delete;

    // The line printed when the window cannot open, for the display named by
    // the environment and what the platform reported.
    static QString noDisplayLine(const QStringList &reported);
};
