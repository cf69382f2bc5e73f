#include "Runtime/Core/Allocator/PerThreadTempAllocator.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Allocator/TempStackAllocator.h"
#include "Runtime/Core/Logging/LogAssert.h"

#include "Runtime/Core/Allocator/MemoryManager.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace
{
// Windows TLS (TlsAlloc / TlsGetValue / TlsSetValue) maps to a C++
// thread_local slot. Like the one TLS index it replaces, the slot is shared
// by every instance, hence the single-instance rule below.
thread_local TempStackAllocator* t_ThreadStack = nullptr;

// Guards the registry and the bindings. std::mutex is constant-initialised,
// so it works whenever the allocator is built, even during static set-up.
std::mutex g_RegistryLock;
std::atomic<int> g_InstanceCount{0};
} // namespace

PerThreadTempAllocator::PerThreadTempAllocator(const char* name) : AllocatorBase(name)
{
    if (g_InstanceCount.fetch_add(1, std::memory_order_acq_rel) > 0)
        ErrorString("Only one instance of the TLS allocator is allowed because of TLS implementation");
}

PerThreadTempAllocator::~PerThreadTempAllocator()
{
    g_InstanceCount.fetch_sub(1, std::memory_order_acq_rel);
}

TempStackAllocator* PerThreadTempAllocator::GetThreadAllocator() const
{
    return t_ThreadStack;
}

void* PerThreadTempAllocator::Allocate(size_t size, int alignment)
{
    TempStackAllocator* stack = t_ThreadStack;
    return stack ? stack->Allocate(size, alignment) : nullptr;
}

void* PerThreadTempAllocator::Reallocate(void* p, size_t size, int alignment)
{
    TempStackAllocator* stack = t_ThreadStack;
    return stack ? stack->Reallocate(p, size, alignment) : nullptr;
}

bool PerThreadTempAllocator::TryDeallocate(void* p)
{
    TempStackAllocator* stack = t_ThreadStack;
    return stack ? stack->TryDeallocate(p) : false;
}

void PerThreadTempAllocator::Deallocate(void* p)
{
    if (!p || TryDeallocate(p))
        return;
    AllocatorBase* owner = GetMemoryManager().GetAllocatorContainingPtr(p);
    if (owner && owner != this && owner->Contains(p))
    {
        owner->Deallocate(p);
        return;
    }
    char message[256];
    std::snprintf(message, sizeof(message), "%s: freeing %p, which it does not own; ignored", m_Name, p);
    ErrorString(message);
}

bool PerThreadTempAllocator::Contains(const void* p) const
{
    TempStackAllocator* stack = t_ThreadStack;
    return stack && stack->Contains(p);
}

size_t PerThreadTempAllocator::GetPtrSize(const void* p) const
{
    TempStackAllocator* stack = t_ThreadStack;
    return stack ? stack->GetPtrSize(p) : 0;
}

bool PerThreadTempAllocator::IsReady() const
{
    return t_ThreadStack != nullptr;
}

void PerThreadTempAllocator::ThreadInitialize(AllocatorBase* stackAllocator)
{
    TempStackAllocator* stack = static_cast<TempStackAllocator*>(stackAllocator);
    std::lock_guard<std::mutex> lock(g_RegistryLock);
    t_ThreadStack = stack;
    // With every entry taken the stack still serves its thread; it is only
    // left out of the statistics.
    for (TempStackAllocator*& entry : m_Registry)
    {
        if (!entry)
        {
            entry = stack;
            break;
        }
    }
}

void PerThreadTempAllocator::ThreadCleanup()
{
    TempStackAllocator* stack = t_ThreadStack;
    t_ThreadStack = nullptr;
    if (!stack)
        return;
    {
        std::lock_guard<std::mutex> lock(g_RegistryLock);
        for (TempStackAllocator*& entry : m_Registry)
        {
            if (entry == stack)
            {
                entry = nullptr;
                break;
            }
        }
    }
    // Out of the registry, no other thread can reach it any more.
    stack->~TempStackAllocator();
    free_alloc_internal(stack, kMemManager);
}

void PerThreadTempAllocator::FrameMaintenance(bool cleanup)
{
    if (TempStackAllocator* stack = t_ThreadStack)
        stack->FrameMaintenance(cleanup);
}

// The sums read the registry under its lock: another thread's clean-up
// destroys its stack, and reading a destroyed stack would be a use after free.
uint64_t PerThreadTempAllocator::GetUsedBytes() const
{
    std::lock_guard<std::mutex> lock(g_RegistryLock);
    uint64_t total = 0;
    for (TempStackAllocator* entry : m_Registry)
        total += entry ? entry->GetUsedBytes() : 0;
    return total;
}

uint64_t PerThreadTempAllocator::GetReservedBytes() const
{
    std::lock_guard<std::mutex> lock(g_RegistryLock);
    uint64_t total = 0;
    for (TempStackAllocator* entry : m_Registry)
        total += entry ? entry->GetReservedBytes() : 0;
    return total;
}

uint64_t PerThreadTempAllocator::GetBookkeepingBytes() const
{
    std::lock_guard<std::mutex> lock(g_RegistryLock);
    uint64_t total = 0;
    for (TempStackAllocator* entry : m_Registry)
        total += entry ? entry->GetBookkeepingBytes() : 0;
    return total;
}
