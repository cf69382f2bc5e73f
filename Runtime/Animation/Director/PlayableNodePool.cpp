/*
 * Hands out connection records from one lock-free free list per size class and takes them back for
 * reuse. Take falls back to the allocator when a list is empty and raises a flag. Refill reads
 * that flag later and stocks the drained classes in advance. The created and in-use counters run
 * beside the lists, and the free count is their difference.
 */
#include "Runtime/Animation/Director/PlayableNodePool.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"

#include <new>

PlayableNodePool::PlayableNodePool() : m_GrowthFactor(1.0f), m_CreatedOnDemand(false) {}

PlayableNodePool::~PlayableNodePool()
{
    // The link popped from a list is cast straight to the node, so poolLink must stay the first
    // member of PlayableNode.
    for (SizeClass& c : m_Classes)
        while (AtomicNode* n = c.freeList.Pop())
            FreeNode(reinterpret_cast<PlayableNode*>(n));
}

PlayableNode* PlayableNodePool::CreateNode(int sizeClass)
{
    const uint32_t capacity = Capacity(sizeClass);
    // One block holds the node, then its inputs, then its outputs. Class 2 has 4 << 2 = 16 slots
    // of each.
    const size_t bytes = sizeof(PlayableNode) + capacity * sizeof(PlayableInput) + capacity * sizeof(Playable*);
    void* block = QUELT_MALLOC(kMemDirector, bytes);
    PlayableNode* node = new (block) PlayableNode();
    node->inputs = reinterpret_cast<PlayableInput*>(node + 1);
    node->outputs = reinterpret_cast<Playable**>(node->inputs + capacity);
    node->inputCapacity = node->outputCapacity = capacity;
    node->inputCount = node->outputCount = 0;
    node->sizeClass = sizeClass;
    node->grown = false;
    return node;
}

void PlayableNodePool::FreeNode(PlayableNode* node)
{
    // Only grown arrays are allocations of their own; otherwise they lie inside the node's block
    // and go with it.
    if (node->grown)
    {
        QUELT_FREE(kMemDirector, node->inputs);
        QUELT_FREE(kMemDirector, node->outputs);
    }
    QUELT_FREE(kMemDirector, node);
}

PlayableNode* PlayableNodePool::Take(int sizeClass)
{
    SizeClass& c = m_Classes[sizeClass];
    PlayableNode* node = reinterpret_cast<PlayableNode*>(c.freeList.Pop());
    if (node == nullptr)
    {
        node = CreateNode(sizeClass);
        c.created.fetch_add(1);
        m_CreatedOnDemand.store(true);
    }
    node->inputCount = 0;
    node->outputCount = 0;
    c.inUse.fetch_add(1);
    return node;
}

void PlayableNodePool::Return(PlayableNode* node)
{
    if (node == nullptr)
        return;
    // A class-4 node that grew goes back with its own block's arrays.
    if (node->grown)
    {
        QUELT_FREE(kMemDirector, node->inputs);
        QUELT_FREE(kMemDirector, node->outputs);
        const uint32_t capacity = Capacity(node->sizeClass);
        node->inputs = reinterpret_cast<PlayableInput*>(node + 1);
        node->outputs = reinterpret_cast<Playable**>(node->inputs + capacity);
        node->inputCapacity = node->outputCapacity = capacity;
        node->grown = false;
    }
    SizeClass& c = m_Classes[node->sizeClass];
    c.inUse.fetch_sub(1);
    c.freeList.Push(&node->poolLink);
}

int PlayableNodePool::GetFreeCount(int sizeClass) const
{
    // Counted by the owner between frames only.
    return m_Classes[sizeClass].created.load() - m_Classes[sizeClass].inUse.load();
}

void PlayableNodePool::Refill()
{
    if (!m_CreatedOnDemand.load())
        return;
    for (int i = 0; i < kSizeClassCount; ++i)
    {
        SizeClass& c = m_Classes[i];
        const int created = c.created.load();
        if (created == 0 || !c.freeList.IsEmpty())
            continue;
        // With growth factor 1 a drained class doubles: 6 created nodes bring 6 more, so created
        // becomes 12.
        const int extra = int(float(created) * m_GrowthFactor);
        for (int k = 0; k < extra; ++k)
            c.freeList.Push(&CreateNode(i)->poolLink);
        c.created.fetch_add(extra);
    }
    m_CreatedOnDemand.store(false);
}
