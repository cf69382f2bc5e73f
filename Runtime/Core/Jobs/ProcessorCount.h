#pragma once
// Processor counts that size the job queues and the graphics device's
// threads. Any thread; the physical count is asked of the system once and
// kept, even when the system could not tell.

#include <mutex>

namespace systeminfo
{
// The number of logical processors; 1 when the system reports nothing.
int GetProcessorCount();

// The number of physical processor cores (at most 64 are counted); 1 when the
// system cannot tell. Counted on the first call only.
int GetPhysicalCoreCount();

// The count behind GetPhysicalCoreCount, read from a sysfs-style cpu folder
// ("<folder>/cpu<N>/topology/core_id" and "physical_package_id"); 1 when it
// lists no core.
int CountPhysicalCoresIn(const char* cpuFolder);

// A once-only count: the first Get counts in its folder, every later Get
// returns that answer whatever folder it names.
class PhysicalCoreCache
{
public:
    int Get(const char* cpuFolder);

private:
    std::once_flag m_Once;
    int m_Count = 1;
};
} // namespace systeminfo
