#pragma once

#include <QByteArray>
#include <memory>

class QSocketNotifier;

// The keyboard of the terminal the program runs in, for a serial monitor:
// each key as it is typed, no echo, no line editing, no signals from keys
// (Ctrl-C, Ctrl-Z and Ctrl-\ arrive as their bytes), and no translation of
// Enter, so that what is typed reaches the target as typed. What the program
// writes to the terminal is left as it was (a line end still starts a new
// line).
//
// Only a terminal on standard input is touched, and it is put back exactly
// as it was found however the program ends: by the destructor, or by
// restoreAtOnce() on the ways out that skip destructors.
//
// On systems without POSIX terminals no keys are read.
class TerminalKeys
{
public:
    TerminalKeys();
    ~TerminalKeys();
    TerminalKeys(const TerminalKeys &) = delete;
    TerminalKeys &operator=(const TerminalKeys &) = delete;

    // Standard input is a terminal: its settings are kept, it is put in the
    // mode above and watched, so that a typed key wakes the event loop.
    // False when it is no terminal (nothing is touched or read then) or its
    // settings cannot be changed.
    bool start();

    // What was typed since the last call; never waits. Empty once the
    // terminal has gone (reading it fails or ends): it is no longer watched.
    QByteArray take();

    // Puts the terminal started on back as it was found, if it is still
    // changed. Safe in a signal handler and from any thread: for the ways out
    // that skip destructors (a second Ctrl-C or SIGTERM, the end of a run
    // that overran its time).
    static void restoreAtOnce();

private:
    void stopWatching();

    // Its events wake the event loop when a key is typed.
    std::unique_ptr<QSocketNotifier> m_notifier;
};
