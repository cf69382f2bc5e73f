/*
 * Forwards each lookup to one process-wide function pointer, held in an atomic, and answers false
 * while none is installed.
 */
#include "Runtime/Core/Logging/ManagedFrameLookup.h"

#include <atomic>

namespace
{
std::atomic<LookupManagedFrameFunction> gLookupManagedFrame{nullptr};
}

void SetLookupManagedFrame(LookupManagedFrameFunction lookup)
{
    gLookupManagedFrame.store(lookup, std::memory_order_release);
}

bool LookupManagedFrame(uint64_t address, ManagedFrameInfo& info)
{
    LookupManagedFrameFunction lookup = gLookupManagedFrame.load(std::memory_order_acquire);
    return lookup && lookup(address, info);
}
