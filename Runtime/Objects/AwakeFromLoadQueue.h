#pragma once
// AwakeFromLoadQueue: objects created or loaded together, waiting for their
// AwakeFromLoad call, sorted into class buckets that are awakened in a fixed
// order. A short-lived value owned by its caller. Main thread only.
// This is the object model's own use of the queue (activation); loading adds
// its registration and persistent passes beside it.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Objects/ObjectDefines.h"

#include <cstdint>

class Object;

class AwakeFromLoadQueue
{
public:
    struct Item
    {
        Object* object;
        int32_t instanceID;
        int32_t classID;
    };

    enum
    {
        kManagersQueue = 0,
        kTerrainsQueue,
        kAssetsQueue,
        kCanvasQueue,
        kRectTransformQueue,
        kRigidbodyQueue,
        kCollider2DQueue,
        kGameObjectAndComponentQueue,
        kAnimatorQueue,
        kMonoBehaviourQueue,
        kMaxQueues
    };

    explicit AwakeFromLoadQueue(MemLabelIdentifier label);

    // The type tree and its flag are accepted and not kept.
    void Add(Object& object, const void* oldType = nullptr, bool didTypeTreeChange = false, int = -1);
    // Room for count items in each bucket but the managers'.
    void Reserve(size_t count);
    void Clear();
    bool IsEmpty() const;

    // Bucket by bucket; objects destroyed meanwhile are skipped. The script
    // bucket is sorted by execution order first (higher instance ID first on
    // equal orders).
    void AwakeFromLoad(AwakeFromLoadMode mode, bool checkConsistency);

    static int DetermineQueueIndex(int classID);

private:
    void SortMonoBehaviourQueue();

    dynamic_array<Item> m_ItemArrays[kMaxQueues];
};
