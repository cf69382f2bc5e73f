/*
 * Takes an object out of the model and frees its memory in two steps: PrepareObjectForDeletion
 * cuts its links to events, ID map and managed wrapper, then DeleteObjectMemory runs the
 * destructor and frees the block. The destroy and delete routines wrap these steps and differ in
 * whether they detach the object from its file and whether they take the object lock. Where both
 * happen, detaching comes first.
 */
#include "Runtime/Core/Allocator/MemoryPool.h"
#include "Runtime/Core/Threads/ObjectMapLock.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/ObjectScriptingBridge.h"
#include "Runtime/Objects/PersistentManagerInterface.h"

namespace
{
bool gDisableImmediateDestruction = false;

void EraseFromMap(int instanceID)
{
    // The map's marker keys never name an object (insertion refuses them), and
    // erasing one would break the table.
    if (instanceID == InstanceIdToObjectPtrHashMap::kEmptyKey ||
        instanceID == InstanceIdToObjectPtrHashMap::kDeletedKey)
        return;
    InstanceIDMapWriteLock lock;
    if (Object::ms_IDToPointer != nullptr)
        Object::ms_IDToPointer->erase(instanceID);
}
} // namespace

// Returns an event list's nodes to the pool (Object.cpp owns the pool).
void ReleaseObjectEventList(Object::EventEntry* list);

void PrepareObjectForDeletion(Object* object)
{
    if (object->m_EventList != nullptr)
    {
        Object::EventEntry* entry = object->m_EventList;
        while (entry != nullptr)
        {
            // Read before the call, because a callback may remove its own entry from the list.
            Object::EventEntry* next = entry->next;
            entry->callback(entry->userData, object, kObjectEventDestroy);
            entry = next;
        }
        ReleaseObjectEventList(object->m_EventList);
        object->m_EventList = nullptr;
    }

    const int instanceID = object->GetInstanceID();
    // The events above could still look the object up by ID. From here on it cannot be found, so
    // the destroyed callback gets an ID that no longer resolves.
    EraseFromMap(instanceID);
    if (ObjectDestroyedCallback* callback = Object::GetDestroyedCallback())
        callback(instanceID);
    object->MainThreadCleanup();
    // Cleared only after MainThreadCleanup, which can still read the ID.
    object->SetInstanceID(0);

    if (MonoObject* wrapper = object->GetCachedScriptingObject())
    {
        if (IObjectScriptingBridge* bridge = GetObjectScriptingBridge())
            bridge->SetInstanceIDOnScriptingWrapper(wrapper, 0);
        object->SetCachedScriptingObject(nullptr);
    }
}

void DeleteObjectMemory(Object* object)
{
    if (object == nullptr)
        return;
    // Read first, since the label comes from the object and the destructor ends its lifetime.
    const MemLabelIdentifier label = object->GetMemoryLabel();
    object->~Object();
    free_alloc_internal(object, label);
}

void DestroySingleObject(Object* object)
{
    if (object == nullptr)
        return;
    // The persistent manager's lock comes before the object lock.
    if (object->IsPersistent())
        GetPersistentManager().DetachObjectFromFile(object->GetInstanceID(), true);
    LockObjectMap();
    PrepareObjectForDeletion(object);
    DeleteObjectMemory(object);
    UnlockObjectMap();
}

void DestroyObjectByInstanceID(int instanceID)
{
    // Runs before the lookup, so an ID with no loaded object is detached as well.
    GetPersistentManager().DetachObjectFromFile(instanceID, false);
    Object* object = Object::IDToPointer(instanceID);
    if (object == nullptr)
        return;
    LockObjectMap();
    PrepareObjectForDeletion(object);
    DeleteObjectMemory(object);
    UnlockObjectMap();
}

void DeleteObjectLocked(Object* object)
{
    if (object == nullptr)
        return;
    LockObjectMap();
    PrepareObjectForDeletion(object);
    DeleteObjectMemory(object);
    UnlockObjectMap();
}

// Takes no object lock, unlike DeleteObjectLocked.
void DeleteObjectNoLock(Object* object)
{
    if (object == nullptr)
        return;
    PrepareObjectForDeletion(object);
    DeleteObjectMemory(object);
}

void SetDisableImmediateDestruction(bool disable)
{
    gDisableImmediateDestruction = disable;
}

bool GetDisableImmediateDestruction()
{
    return gDisableImmediateDestruction;
}
