#include "Runtime/Core/Threads/SpinWait.h"

#include <sched.h>

namespace spinwait
{
bool SpinningCanHelp()
{
    // The affinity mask, not the processors online: a process pinned to one
    // processor would only spin away the time the other thread needs.
    static const bool canHelp = []
    {
        cpu_set_t set;
        CPU_ZERO(&set);
        if (sched_getaffinity(0, sizeof(set), &set) != 0)
            return false;
        return CPU_COUNT(&set) > 1;
    }();
    return canHelp;
}
} // namespace spinwait
