#include "Runtime/Core/Threads/AtomicStack.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"

#include <new>

AtomicNode* AtomicStack::Push(AtomicNode* node)
{
    AtomicPair seen = AtomicLoadPair(&m_Top);
    for (;;)
    {
        node->Link(static_cast<AtomicNode*>(seen.ptr));
        if (AtomicCompareExchangePair(&m_Top, seen, AtomicPair{node, seen.tag + 1}))
            return static_cast<AtomicNode*>(seen.ptr);
    }
}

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

namespace
{
// The head read by Pop may already have been popped by another thread and be
// in use as plain memory (the bucket allocator hands nodes out as blocks).
// The value read then is discarded, because the tag has moved and the exchange
// fails; the read is harmless but not a race the sanitizer can see through.
__attribute__((no_sanitize("thread"))) AtomicNode* ReadNextOfPossiblyReusedNode(const AtomicNode* node)
{
    return __atomic_load_n(&node->_next, __ATOMIC_RELAXED);
}
}

AtomicNode* AtomicStack::Pop()
{
    AtomicPair seen = AtomicLoadPair(&m_Top);
    for (;;)
    {
        AtomicNode* head = static_cast<AtomicNode*>(seen.ptr);
        if (!head)
            return nullptr;
        // The head may already be gone and relinked; then the tag has moved
        // and the exchange below fails.
        AtomicNode* next = ReadNextOfPossiblyReusedNode(head);
        if (AtomicCompareExchangePair(&m_Top, seen, AtomicPair{next, seen.tag + 1}))
            return head;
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
