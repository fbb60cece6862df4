#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

class PtyPair;

// Helpers for tests that move bytes through a serial device on a
// pseudo-terminal.

// Every byte value once, 0 to 255.
QByteArray allByteValues();

// Collects what the program under test receives: runs step (a wait, or
// window events), then adds what take returns, until count bytes are in or
// timeoutMs passes.
QByteArray collectReceived(int count, int timeoutMs, const std::function<void()> &step,
                           const std::function<QByteArray()> &take);

// What leaves the program onto the wire while step (a wait, or window
// events) runs, until expectedBytes are in or ms passes.
QByteArray wireWhile(PtyPair &pty, int ms, int expectedBytes, const std::function<void()> &step);

// The rate and stop bits of a settings string ("19200,1" of "19200,n,8,1"):
// what a pseudo-terminal keeps as written, while the kernel forces 8 data
// bits without parity on it. A malformed string comes back in parentheses.
QString rateAndStopBitsOf(const QString &settings);
