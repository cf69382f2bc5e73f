#include "Runtime/Core/Threads/AtomicStack.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"

#include <new>

void AtomicStack::PushAll(AtomicNode* first, AtomicNode* last)
{
    AtomicPair seen = AtomicLoadPair(&m_Top);
    for (;;)
    {
        last->Link(static_cast<AtomicNode*>(seen.ptr));
        if (AtomicCompareExchangePair(&m_Top, seen, AtomicPair{first, seen.tag + 1}))
            return;
    }
}

AtomicNode* AtomicStack::PopAll()
{
    AtomicPair seen = AtomicLoadPair(&m_Top);
    for (;;)
    {
        if (!seen.ptr)
            return nullptr;
        if (AtomicCompareExchangePair(&m_Top, seen, AtomicPair{nullptr, seen.tag + 1}))
            return static_cast<AtomicNode*>(seen.ptr);
    }
}

AtomicStack* CreateAtomicStack()
{
    // A cache line of its own: stacks made one after another would otherwise
    // share a line, and the threads hammering one (a job stack polled by idle
    // workers) would slow every exchange on its neighbour (a pool).
    static_assert(sizeof(AtomicStack) <= kCacheLineSize, "a stack fits one line");
    void* memory = QUELT_MALLOC_ALIGNED(kMemThread, kCacheLineSize, kCacheLineSize);
    return new (memory) AtomicStack();
}

void FreeUnderThreadLabel(void* p)
{
    QUELT_FREE(kMemThread, p);
}
