#pragma once
// AwakeFromLoadQueue: objects created or loaded together, waiting for their
// AwakeFromLoad call, sorted into class buckets that are awakened in a fixed
// order (managers, terrain data, assets, canvases, rect transforms, rigid
// bodies, 2D colliders, game objects and components, animators, scripts).
// A short-lived value owned by its caller. Main thread only; the loader may
// fill it under its own loading-table lock.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Utilities/CallbackArray.h"
#include "Runtime/Objects/ObjectDefines.h"
#include "Runtime/Objects/RuntimeSceneManager.h"

#include <cstdint>

class Object;
class TypeTree;

class AwakeFromLoadQueue
{
public:
    struct Item
    {
        Object* object;
        int32_t instanceID;
        // From the object's header when the item is added.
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

    // The execution order of a script behaviour's script; 0 when it has none.
    // Installed by the scripting runtime; without one every order is 0.
    typedef int ScriptExecutionOrderFunction(Object& behaviour);
    static void SetScriptExecutionOrderFunction(ScriptExecutionOrderFunction* function);
    static ScriptExecutionOrderFunction* GetScriptExecutionOrderFunction();

    explicit AwakeFromLoadQueue(MemLabelIdentifier label);

    // The type tree and its flag are accepted and not kept.
    void Add(Object& object, const TypeTree* oldType = nullptr, bool didTypeTreeChange = false);
    // Room for count more items in each bucket but the managers'.
    void Reserve(size_t count);
    void Clear();
    bool IsEmpty() const;
    size_t GetItemCount(int queueIndex) const { return m_ItemArrays[queueIndex].size(); }
    const Item& GetItem(int queueIndex, size_t i) const { return m_ItemArrays[queueIndex][i]; }

    // Enters every queued object into the object table, bucket by bucket,
    // taking the object lock once for the whole queue.
    void RegisterObjectInstanceIDs();

    // Bucket by bucket; objects destroyed meanwhile are skipped, missing ones
    // are read through the persistent manager. The script bucket is sorted by
    // execution order first (higher instance ID first on equal orders).
    void AwakeFromLoad(AwakeFromLoadMode mode, bool checkConsistency);

    // Every bucket in ascending instance-ID order, with kDidLoadThreaded;
    // with checkConsistency each bucket is checked before it is awakened.
    void PersistentManagerAwakeFromLoad(bool checkConsistency = false);

    static int DetermineQueueIndex(int classID);

private:
    void SortMonoBehaviourQueue();
    void SortQueueByInstanceID(int queueIndex);
    void ProcessQueue(int queueIndex, bool checkConsistency, AwakeFromLoadMode mode);

    dynamic_array<Item> m_ItemArrays[kMaxQueues];
};

// Called with a scene handle, the scene's queue and how the scene is loaded.
typedef CallbackArray3<const int, AwakeFromLoadQueue&, RuntimeSceneManager::LoadingMode> AwakeFromLoadQueueCallbacks;
