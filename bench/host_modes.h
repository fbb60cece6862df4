#pragma once

#include <QString>

// The host side of one benchmark download, run in a process of its own (the
// benchmark started again with --host) so that the target's thread and the
// system-call count see only the host.
enum class HostKind { Bare, Headless, Window, Cli };

QString hostName(HostKind kind);

// The hosts that run inside the benchmark's own program.
struct HostRunArguments
{
    HostKind kind = HostKind::Bare;
    QString port;   // the pseudo-terminal's device
    QString flash;  // the HEX file
};

// Parses "--host bare|headless|window --port PATH --flash FILE"; false when
// the arguments are not a host run.
bool parseHostRun(int argc, char **argv, HostRunArguments *arguments);
// Downloads the file as the host named; returns the process's exit status.
int runHost(const HostRunArguments &arguments);
