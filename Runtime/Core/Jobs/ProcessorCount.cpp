#include "Runtime/Core/Jobs/ProcessorCount.h"

#include <cstdio>
#include <unistd.h>

namespace systeminfo
{
int GetProcessorCount()
{
    // GetSystemInfo's processor count: the processors online.
    long count = sysconf(_SC_NPROCESSORS_ONLN);
    return count > 0 ? int(count) : 1;
}
} // namespace systeminfo

namespace
{
int ReadTopologyValue(int cpu, const char* name)
{
    char path[128];
    snprintf(path, sizeof(path), "/sys/devices/system/cpu/cpu%d/topology/%s", cpu, name);
    FILE* file = fopen(path, "r");
    if (!file)
        return -1;
    int value = -1;
    if (fscanf(file, "%d", &value) != 1)
        value = -1;
    fclose(file);
    return value;
}

int CountPhysicalCores()
{
    // GetLogicalProcessorInformation's core records: one per distinct
    // (package, core) pair of the processors that the system lists.
    const int kMaxCores = 64;
    int packages[kMaxCores];
    int cores[kMaxCores];
    int found = 0;
    int logical = systeminfo::GetProcessorCount();
    for (int cpu = 0; cpu < logical * 4 + 64 && found < kMaxCores; ++cpu)
    {
        int core = ReadTopologyValue(cpu, "core_id");
        if (core < 0)
            continue;
        int package = ReadTopologyValue(cpu, "physical_package_id");
        bool known = false;
        for (int i = 0; i < found && !known; ++i)
            known = packages[i] == package && cores[i] == core;
        if (!known)
        {
            packages[found] = package;
            cores[found] = core;
            ++found;
        }
    }
    return found == 0 ? 1 : found;
}
} // namespace

int GetPhysicalProcessorCount()
{
    static const int count = CountPhysicalCores();
    return count;
}
