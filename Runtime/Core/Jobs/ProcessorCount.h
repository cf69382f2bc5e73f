#pragma once
// Processor counts that size the job queues. Any thread; the physical count
// is asked of the system once and kept.

namespace systeminfo
{
// The number of logical processors; 1 when the system reports nothing.
int GetProcessorCount();
} // namespace systeminfo

// The number of physical processor cores (at most 64 are counted); 1 when the
// system cannot tell.
int GetPhysicalProcessorCount();
