#include "Runtime/Objects/AwakeFromLoadQueue.h"

#include "Runtime/Core/Threads/ObjectMapLock.h"
#include "Runtime/Objects/ClassIDType.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/Object.h"

#include <algorithm>

namespace
{
AwakeFromLoadQueue::ScriptExecutionOrderFunction* gScriptExecutionOrder = nullptr;

// How many items ahead walks prefetch the object table's bucket: enough to
// cover a miss with the work of the items between.
constexpr size_t kPrefetchDistance = 8;

void PrefetchInstanceID(int instanceID)
{
    InstanceIDMapAccess::Prefetch(Object::GetIDToPointerMapInternal(), instanceID);
}

// The table lookup reads without the object lock; an object that is not
// there any more is read again from its file when it can be.
Object* FindOrLoad(int instanceID)
{
    Object* object = Object::IDToPointerNoThreadCheck(instanceID);
    if (object == nullptr)
        object = ReadObjectFromPersistentManager(instanceID);
    return object;
}

int ExecutionOrderOf(int instanceID)
{
    if (gScriptExecutionOrder == nullptr || instanceID == 0)
        return 0;
    Object* object = FindOrLoad(instanceID);
    if (object == nullptr || object->GetClassID() != ClassID(MonoBehaviour))
        return 0;
    return gScriptExecutionOrder(*object);
}
} // namespace

void AwakeFromLoadQueue::SetScriptExecutionOrderFunction(ScriptExecutionOrderFunction* function)
{
    gScriptExecutionOrder = function;
}

AwakeFromLoadQueue::ScriptExecutionOrderFunction* AwakeFromLoadQueue::GetScriptExecutionOrderFunction()
{
    return gScriptExecutionOrder;
}

AwakeFromLoadQueue::AwakeFromLoadQueue(MemLabelIdentifier label)
{
    for (auto& items : m_ItemArrays)
        items.set_memory_label(label);
}

int AwakeFromLoadQueue::DetermineQueueIndex(int classID)
{
    // Exact tests first: subclasses of these land in the later rules.
    if (classID == ClassID(Rigidbody2D) || classID == ClassID(Rigidbody))
        return kRigidbodyQueue;
    if (classID == ClassID(Animator))
        return kAnimatorQueue;
    if (classID == ClassID(MonoBehaviour))
        return kMonoBehaviourQueue;
    if (classID == ClassID(TerrainData))
        return kTerrainsQueue;
    if (Object::IsDerivedFromClassID(classID, ClassID(Collider2D)))
        return kCollider2DQueue;
    if (classID == ClassID(Canvas))
        return kCanvasQueue;
    if (classID == ClassID(RectTransform))
        return kRectTransformQueue;
    if (classID == ClassID(GameObject) || Object::IsDerivedFromClassID(classID, ClassID(Component)))
        return kGameObjectAndComponentQueue;
    if (Object::IsDerivedFromClassID(classID, ClassID(GameManager)))
        return kManagersQueue;
    return kAssetsQueue;
}

void AwakeFromLoadQueue::Add(Object& object, const TypeTree*, bool)
{
    const int classID = object.GetClassID();
    m_ItemArrays[DetermineQueueIndex(classID)].push_back(Item{&object, object.GetInstanceID(), classID});
}

void AwakeFromLoadQueue::Reserve(size_t count)
{
    for (int i = kManagersQueue + 1; i < kMaxQueues; ++i)
        m_ItemArrays[i].reserve(m_ItemArrays[i].size() + count);
}

void AwakeFromLoadQueue::Clear()
{
    for (auto& items : m_ItemArrays)
        items.clear_dealloc();
}

bool AwakeFromLoadQueue::IsEmpty() const
{
    for (const auto& items : m_ItemArrays)
        if (!items.empty())
            return false;
    return true;
}

void AwakeFromLoadQueue::RegisterObjectInstanceIDs()
{
    LockObjectMap();
    size_t count = 0;
    for (auto& items : m_ItemArrays)
        count += items.size();
    Object::ReserveInstanceIDMap(count);
    // A chunk at a time, so that the map's writer lock is taken once a chunk.
    Object* chunk[Object::kRegisterChunk];
    size_t inChunk = 0;
    for (auto& items : m_ItemArrays)
        for (size_t i = 0; i < items.size(); ++i)
        {
            if (i + kPrefetchDistance < items.size())
            {
                PrefetchInstanceID(items[i + kPrefetchDistance].instanceID);
                // Registering reads the object's class through its table.
                __builtin_prefetch(items[i + kPrefetchDistance].object);
            }
            if (items[i].object == nullptr)
                continue;
            chunk[inChunk++] = items[i].object;
            if (inChunk == Object::kRegisterChunk)
            {
                Object::RegisterInstanceIDsNoLock(chunk, inChunk);
                inChunk = 0;
            }
        }
    Object::RegisterInstanceIDsNoLock(chunk, inChunk);
    UnlockObjectMap();
}

void AwakeFromLoadQueue::SortMonoBehaviourQueue()
{
    auto& items = m_ItemArrays[kMonoBehaviourQueue];
    if (items.size() < 2)
        return;
    // Each order is found once: finding it may load the behaviour.
    struct Keyed
    {
        int order;
        Item item;
    };
    dynamic_array<Keyed> keyed(kMemTempAlloc);
    keyed.reserve(items.size());
    for (const Item& item : items)
        keyed.push_back(Keyed{ExecutionOrderOf(item.instanceID), item});
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const Keyed& a, const Keyed& b)
                     {
                         if (a.order != b.order)
                             return a.order < b.order;
                         return a.item.instanceID > b.item.instanceID;
                     });
    for (size_t i = 0; i < items.size(); ++i)
        items[i] = keyed[i].item;
}

void AwakeFromLoadQueue::SortQueueByInstanceID(int queueIndex)
{
    auto& items = m_ItemArrays[queueIndex];
    const auto byInstanceID = [](const Item& a, const Item& b) { return a.instanceID < b.instanceID; };
    // A scene's objects mostly arrive in order already.
    if (!std::is_sorted(items.begin(), items.end(), byInstanceID))
        std::stable_sort(items.begin(), items.end(), byInstanceID);
}

void AwakeFromLoadQueue::ProcessQueue(int queueIndex, bool checkConsistency, AwakeFromLoadMode mode)
{
    // Index loop: an awake may destroy objects met later, which the lookup
    // by ID then skips.
    auto& items = m_ItemArrays[queueIndex];
    for (size_t i = 0; i < items.size(); ++i)
    {
        if (i + kPrefetchDistance < items.size())
        {
            PrefetchInstanceID(items[i + kPrefetchDistance].instanceID);
            // Only a hint: the object is still looked up by its ID, and a
            // prefetch of memory freed meanwhile is harmless.
            __builtin_prefetch(items[i + kPrefetchDistance].object);
        }
        if (items[i].instanceID == 0)
            continue;
        Object* object = FindOrLoad(items[i].instanceID);
        if (object == nullptr)
            continue;
        if (checkConsistency)
            object->CheckConsistency();
        else
            object->AwakeFromLoad(mode);
    }
}

void AwakeFromLoadQueue::AwakeFromLoad(AwakeFromLoadMode mode, bool checkConsistency)
{
    for (int queue = 0; queue < kMaxQueues; ++queue)
    {
        if (queue == kMonoBehaviourQueue)
            SortMonoBehaviourQueue();
        if (checkConsistency)
            ProcessQueue(queue, true, mode);
        ProcessQueue(queue, false, mode);
    }
}

void AwakeFromLoadQueue::PersistentManagerAwakeFromLoad(bool checkConsistency)
{
    for (int queue = 0; queue < kMaxQueues; ++queue)
    {
        SortQueueByInstanceID(queue);
        if (checkConsistency)
            ProcessQueue(queue, true, kDidLoadThreaded);
        ProcessQueue(queue, false, kDidLoadThreaded);
    }
}
