#include "Runtime/Core/Threads/AtomicQueue.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Threads/SpinWait.h"

#include <new>

AtomicQueue::AtomicQueue()
{
    AtomicNode* dummy = static_cast<AtomicNode*>(QUELT_MALLOC_ALIGNED(kMemThread, sizeof(AtomicNode), 16));
    dummy->Link(nullptr);
    for (int i = 0; i < 3; ++i)
        dummy->SetData(i, nullptr);
    m_Head = AtomicPair{dummy, 0};
    m_Tail = dummy;
}

AtomicQueue::~AtomicQueue()
{
    QUELT_FREE(kMemThread, __atomic_load_n(&m_Tail, __ATOMIC_ACQUIRE));
}

void AtomicQueue::Enqueue(AtomicNode* node)
{
    EnqueueAll(node, node);
}

void AtomicQueue::EnqueueAll(AtomicNode* first, AtomicNode* last)
{
    last->Link(nullptr);
    AtomicNode* previous = __atomic_exchange_n(&m_Tail, last, __ATOMIC_ACQ_REL);
    // Publishes the chain (and the payload written before) to dequeuers.
    __atomic_store_n(&previous->_next, first, __ATOMIC_RELEASE);
}

AtomicNode* AtomicQueue::Dequeue()
{
    AtomicPair seen = AtomicLoadPair(&m_Head);
    unsigned pauses = 1;
    for (;;)
    {
        AtomicNode* head = static_cast<AtomicNode*>(seen.ptr);
        AtomicNode* next = __atomic_load_n(&head->_next, __ATOMIC_ACQUIRE);
        if (!next)
            return nullptr;
        // Read before the exchange: afterwards next is the dummy and another
        // dequeuer may overwrite its payload. A stale read fails the exchange.
        void* payload0 = next->GetData(0);
        void* payload1 = next->GetData(1);
        void* payload2 = next->GetData(2);
        if (AtomicCompareExchangePair(&m_Head, seen, AtomicPair{next, seen.tag + 1}))
        {
            head->SetData(0, payload0);
            head->SetData(1, payload1);
            head->SetData(2, payload2);
            return head;
        }
        // Another consumer won the entry: let the line settle before the
        // next try instead of taking it from the winner again at once.
        for (unsigned i = 0; i < pauses; ++i)
            spinwait::CpuPause();
        if (pauses < 16)
            pauses *= 2;
    }
}

bool AtomicQueue::IsEmpty() const
{
    AtomicNode* head = static_cast<AtomicNode*>(AtomicLoadPair(&m_Head).ptr);
    return __atomic_load_n(&head->_next, __ATOMIC_ACQUIRE) == nullptr;
}

AtomicQueue* CreateAtomicQueue()
{
    // Lines of its own, apart from the stacks and queues made beside it.
    static_assert(sizeof(AtomicQueue) == 2 * kCacheLineSize, "a queue takes two lines");
    void* memory = QUELT_MALLOC_ALIGNED(kMemThread, sizeof(AtomicQueue), kCacheLineSize);
    return new (memory) AtomicQueue();
}

void DestroyAtomicQueue(AtomicQueue* queue)
{
    if (!queue)
        return;
    queue->~AtomicQueue();
    QUELT_FREE(kMemThread, queue);
}
