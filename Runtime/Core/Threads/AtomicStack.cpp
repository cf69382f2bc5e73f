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
    void* memory = QUELT_MALLOC_ALIGNED(kMemThread, sizeof(AtomicStack), 16);
    return new (memory) AtomicStack();
}

void FreeUnderThreadLabel(void* p)
{
    QUELT_FREE(kMemThread, p);
}
