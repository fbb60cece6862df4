#pragma once

#include <QString>

class Prompt;

// What a run asks of the program that hosts it, besides its settings and the
// events it reports: whether the user wants to stop, time for the host's own
// events while the run waits, and the message boxes.
class DownloadHost
{
public:
    virtual ~DownloadHost() = default;

    // True once the user has asked to stop (the window's Cancel, Ctrl-C).
    // Polled by the run at its cancel checks.
    virtual bool cancelRequested() = 0;

    // Lets the host's pending events run and returns once one has run (port
    // data included) or maxMs has passed; with 0, runs what is pending and
    // returns at once. The run keeps its own deadlines: a host that returns
    // early never makes a wait end late, one that returns late only delays it.
    // True when the pass served an event, false when it found none: while
    // events keep coming the run lets them run again at once.
    virtual bool letEventsRun(int maxMs) = 0;

    // The title of every message of the run (the window's current caption).
    virtual QString caption() = 0;
    virtual Prompt &prompt() = 0;
};
