#pragma once

#include <QString>
#include <functional>

class ConsoleOutput;
class SerialPort;

// The serial monitor of tarnwick-cli: what the target sends goes to standard
// output as it arrives, and on a terminal the keys typed go to the target,
// until Ctrl-] or Ctrl-C is typed, the caller's cancel request comes (a
// signal, the run's time bound), or the device goes away.
struct MonitorChoices
{
    QString portName;    // as the user named the port, for the messages
    int baudRate = 0;    // the rate the port is switched to; 0: the rate it has
    bool timestamps = false;
    bool quiet = false;  // no line saying how to quit
};

enum class MonitorEnd {
    Quit,      // Ctrl-] or Ctrl-C typed
    Cancelled, // the caller's cancel request
    OutputGone, // nothing reads standard output any more (a pipe closed)
    PortLost,  // the device went away, or could not be switched to the rate
};

struct MonitorResult
{
    MonitorEnd end = MonitorEnd::Quit;
    QString reason; // why the port was lost; empty otherwise
};

// The characters that end the monitor when typed: Ctrl-] as in the usual
// terminal programs, and Ctrl-C, which arrives as a byte while the terminal
// sends keys as typed.
inline constexpr char QuitKey = '\x1d';
inline constexpr char InterruptKey = '\x03';

// port: open. Its line is set to the monitor's rate without flow control,
// so that every byte the target sends is shown, and every key typed sent
// (Ctrl-S and Ctrl-Q included).
MonitorResult runSerialMonitor(SerialPort &port, ConsoleOutput &console, const std::function<bool()> &cancelRequested,
                               const MonitorChoices &choices);
