#include "cpu_pinning.h"

#include <sched.h>
#include <unistd.h>

namespace CpuPinning {

namespace {

bool pin(pid_t id, int core)
{
    if (!available())
        return false;
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(core, &set);
    return sched_setaffinity(id, sizeof set, &set) == 0;
}

} // namespace

bool available()
{
    return sysconf(_SC_NPROCESSORS_ONLN) > HostCore;
}

bool pinThisThread(int core)
{
    // With id 0, sched_setaffinity acts on the calling thread alone.
    return pin(0, core);
}

} // namespace CpuPinning
