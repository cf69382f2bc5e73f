#pragma once
// The size-class pools of playable connection records (4, 8, 16, 32 and 64
// slots). Taking and returning are lock-free; a node created because its
// free list was empty sets a flag, and the once-per-frame refill then adds
// as many nodes to every drained class as it has created so far.

#include "Runtime/Animation/Director/Playable.h"
#include "Runtime/Core/Threads/AtomicStack.h"

#include <atomic>

class PlayableNodePool
{
public:
    enum
    {
        kSizeClassCount = 5
    };

    PlayableNodePool();
    // Frees every node on the free lists; nodes still taken are the
    // playables' (the director releases them first).
    ~PlayableNodePool();
    PlayableNodePool(const PlayableNodePool&) = delete;
    PlayableNodePool& operator=(const PlayableNodePool&) = delete;

    // A node of that class with empty arrays.
    PlayableNode* Take(int sizeClass);
    void Return(PlayableNode* node);
    // Tops up drained classes after on-demand creation; main thread.
    void Refill();

    static uint32_t Capacity(int sizeClass) { return 4u << sizeClass; }
    int GetCreatedCount(int sizeClass) const { return m_Classes[sizeClass].created.load(); }
    int GetInUseCount(int sizeClass) const { return m_Classes[sizeClass].inUse.load(); }
    int GetFreeCount(int sizeClass) const;
    bool CreatedOnDemand() const { return m_CreatedOnDemand.load(); }

private:
    struct SizeClass
    {
        AtomicStack freeList;
        std::atomic<int> created{0};
        std::atomic<int> inUse{0};
    };
    static PlayableNode* CreateNode(int sizeClass);
    static void FreeNode(PlayableNode* node);

    SizeClass m_Classes[kSizeClassCount];
    float m_GrowthFactor;
    std::atomic<bool> m_CreatedOnDemand;
};
