#pragma once
// Lock-free LIFO of AtomicNodes for any number of pushing and popping threads.
// The head and a tag change together in one 16-byte exchange; the tag grows
// with every change, so a node popped and pushed again between another
// thread's load and its exchange makes that exchange fail (no ABA). The
// stack owns no nodes, and nodes must stay allocated while reachable.

#include "Runtime/Core/Threads/AtomicNode.h"
#include "Runtime/Core/Threads/AtomicPair.h"

class alignas(16) AtomicStack
{
public:
    AtomicStack() : m_Top{nullptr, 0} {}
    AtomicStack(const AtomicStack&) = delete;
    AtomicStack& operator=(const AtomicStack&) = delete;

    // Returns the previous head.
    AtomicNode* Push(AtomicNode* node)
    {
        AtomicPair seen = AtomicLoadPair(&m_Top);
        for (;;)
        {
            node->Link(static_cast<AtomicNode*>(seen.ptr));
            if (AtomicCompareExchangePair(&m_Top, seen, AtomicPair{node, seen.tag + 1}))
                return static_cast<AtomicNode*>(seen.ptr);
        }
    }
    // Pushes the chain first..last (linked through their next pointers) in
    // one step.
    void PushAll(AtomicNode* first, AtomicNode* last);
    // Null when empty.
    AtomicNode* Pop()
    {
        AtomicPair seen = AtomicLoadPair(&m_Top);
        for (;;)
        {
            AtomicNode* head = static_cast<AtomicNode*>(seen.ptr);
            if (!head)
                return nullptr;
            // The head may already be gone and relinked; then the tag has
            // moved and the exchange below fails.
            AtomicNode* next = ReadNextOfPossiblyReusedNode(head);
            if (AtomicCompareExchangePair(&m_Top, seen, AtomicPair{next, seen.tag + 1}))
                return head;
        }
    }
    // Detaches the whole chain; null when empty.
    AtomicNode* PopAll();
    bool IsEmpty() const { return AtomicLoadPair(&m_Top).ptr == nullptr; }

    // The tag, for tests and diagnostics.
    uint64_t GetTag() const { return AtomicLoadPair(&m_Top).tag; }

private:
    // The head read by Pop may already have been popped by another thread
    // and be in use as plain memory (the bucket allocator hands nodes out as
    // blocks). The value read then is discarded, because the tag has moved
    // and the exchange fails; the read is harmless but not a race the
    // sanitizer can see through.
    __attribute__((no_sanitize("thread"))) static AtomicNode* ReadNextOfPossiblyReusedNode(const AtomicNode* node)
    {
        return __atomic_load_n(&node->_next, __ATOMIC_RELAXED);
    }

    AtomicPair m_Top;
};

// A zeroed stack under the Thread memory label.
AtomicStack* CreateAtomicStack();
// Frees memory allocated under the Thread label (a stack made by
// CreateAtomicStack; its nodes are the owner's).
void FreeUnderThreadLabel(void* p);
