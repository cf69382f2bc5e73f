#include "Runtime/Objects/AwakeFromLoadQueue.h"

#include "Runtime/Objects/ClassIDType.h"
#include "Runtime/Objects/Object.h"

#include <algorithm>

AwakeFromLoadQueue::AwakeFromLoadQueue(MemLabelIdentifier label)
{
    for (auto& items : m_ItemArrays)
        items.set_memory_label(label);
}

int AwakeFromLoadQueue::DetermineQueueIndex(int classID)
{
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

void AwakeFromLoadQueue::Add(Object& object, const void*, bool, int)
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

void AwakeFromLoadQueue::SortMonoBehaviourQueue()
{
    // Without script execution orders every script counts as order 0, so
    // only the instance-ID rule is left.
    auto& items = m_ItemArrays[kMonoBehaviourQueue];
    std::stable_sort(items.begin(), items.end(),
                     [](const Item& a, const Item& b) { return a.instanceID > b.instanceID; });
}

void AwakeFromLoadQueue::AwakeFromLoad(AwakeFromLoadMode mode, bool checkConsistency)
{
    for (int queue = 0; queue < kMaxQueues; ++queue)
    {
        if (queue == kMonoBehaviourQueue)
            SortMonoBehaviourQueue();
        auto& items = m_ItemArrays[queue];
        // Index loop: an awake may queue nothing here, but may destroy
        // objects met later, which the lookup by ID skips.
        for (int pass = checkConsistency ? 0 : 1; pass < 2; ++pass)
        {
            for (size_t i = 0; i < items.size(); ++i)
            {
                if (items[i].instanceID == 0)
                    continue;
                Object* object = Object::IDToPointer(items[i].instanceID);
                if (object == nullptr)
                    object = ReadObjectFromPersistentManager(items[i].instanceID);
                if (object == nullptr)
                    continue;
                if (pass == 0)
                    object->CheckConsistency();
                else
                    object->AwakeFromLoad(mode);
            }
        }
    }
}
