#pragma once

// Where the benchmark's two sides run: the target on one core, the host on
// another, so that neither waits for the other's time slice and a host's
// turnaround is its own work and its own wake-ups.
namespace CpuPinning {

constexpr int TargetCore = 0;
constexpr int HostCore = 1;

// False on a machine with a single core: then nothing is pinned.
bool available();
// The calling thread only; threads it starts afterwards inherit the core.
bool pinThisThread(int core);

} // namespace CpuPinning
