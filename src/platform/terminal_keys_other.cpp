#include <QtGlobal>

#ifndef Q_OS_UNIX

#include "platform/terminal_keys.h"

#include <QSocketNotifier>

// Without POSIX terminals the monitor only listens: no key is read, and the
// console is left as it is.

TerminalKeys::TerminalKeys() = default;

TerminalKeys::~TerminalKeys() = default;

bool TerminalKeys::start()
{
    return false;
}

QByteArray TerminalKeys::take()
{
    return {};
}

void TerminalKeys::restoreAtOnce()
{
}

void TerminalKeys::stopWatching()
{
}

#endif
