/*
 * Counts logical processors through sysconf and physical cores from the topology files of each
 * processor. GetPhysicalCoreCount keeps the first answer in a static cache, so later calls read no
 * files. A count that fails becomes 1.
 */
#include "Runtime/Core/Jobs/ProcessorCount.h"

#include <cstdio>
#include <unistd.h>

namespace
{
// Returns -1 when the file cannot be opened or does not start with a number.
int ReadTopologyValue(const char* cpuFolder, int cpu, const char* name)
{
    char path[512];
    snprintf(path, sizeof(path), "%s/cpu%d/topology/%s", cpuFolder, cpu, name);
    FILE* file = fopen(path, "re");
    if (!file)
        return -1;
    int value = -1;
    if (fscanf(file, "%d", &value) != 1)
        value = -1;
    fclose(file);
    return value;
}
} // namespace

namespace systeminfo
{
int GetProcessorCount()
{
    // GetSystemInfo's processor count: the processors online.
    long count = sysconf(_SC_NPROCESSORS_ONLN);
    return count > 0 ? int(count) : 1;
}

int CountPhysicalCoresIn(const char* cpuFolder)
{
    // GetLogicalProcessorInformation's core records: one per distinct
    // (package, core) pair of the processors that the system lists, at most 64.
    const int kMaxCores = 64;
    int packages[kMaxCores];
    int cores[kMaxCores];
    int found = 0;
    const int logical = GetProcessorCount();
    // Processor numbers can have gaps, so the loop runs past the online count and skips numbers
    // without a core_id: with 8 online it tries 0 to 95.
    for (int cpu = 0; cpu < logical * 4 + 64 && found < kMaxCores; ++cpu)
    {
        const int core = ReadTopologyValue(cpuFolder, cpu, "core_id");
        if (core < 0)
            continue;
        const int package = ReadTopologyValue(cpuFolder, cpu, "physical_package_id");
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

int PhysicalCoreCache::Get(const char* cpuFolder)
{
    // Threads that arrive during the first count wait in call_once and then read the finished
    // m_Count.
    std::call_once(m_Once, [&] { m_Count = CountPhysicalCoresIn(cpuFolder); });
    return m_Count;
}

int GetPhysicalCoreCount()
{
    static PhysicalCoreCache cache;
    return cache.Get("/sys/devices/system/cpu");
}
} // namespace systeminfo
