#include "Runtime/Objects/Object.h"

#include "Runtime/Core/Allocator/MemoryPool.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Threads/ObjectMapLock.h"
#include "Runtime/Core/Utilities/StaticInitCleanup.h"
#include "Runtime/Objects/ClassRegistryStorage.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/ObjectScriptingBridge.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

InstanceIdToObjectPtrHashMap* Object::ms_IDToPointer = nullptr;

namespace
{
// Runtime IDs: every allocation subtracts 2 first. Atomic, because scene
// handles draw from it without the object lock and loading threads allocate
// under it.
std::atomic<int32_t> gLowestInstanceID{-10};
// Written under the ID map's write lock.
std::atomic<uint64_t> gIDMapInsertions{0};

ObjectDestroyedCallback* gDestroyedCallback = nullptr;

MemoryPool* gEventPool = nullptr;

void CreateEventPool(void*)
{
    if (gEventPool == nullptr)
        gEventPool = QUELT_NEW(MemoryPool, kMemPoolAlloc)(false, "EventManager", int(sizeof(Object::EventEntry)), 4096,
                                                          kMemPoolAlloc, 16);
}

void DestroyEventPool(void*)
{
    QUELT_DELETE(gEventPool, kMemPoolAlloc);
    gEventPool = nullptr;
}

void StaticInitializeObjectModel(void*)
{
    ClassRegistryStaticInitialize();
    Object::StaticInitialize();
}

void StaticDestroyObjectModel(void*)
{
    // The ID map first, then the registry.
    Object::StaticDestroy();
    ClassRegistryStaticDestroy();
}

StaticInitCleanupRegistrar gObjectModelRegistration(&StaticInitializeObjectModel, &StaticDestroyObjectModel, 0);
StaticInitCleanupRegistrar gEventPoolRegistration(&CreateEventPool, &DestroyEventPool, 0);
} // namespace

Object::Object(MemLabelIdentifier label, ObjectCreationMode)
    : m_InstanceID(0), m_EventList(nullptr), m_ScriptingGCHandle(0), m_CachedScriptingObject(nullptr)
{
    // The class ID is cached once the object gets its ID; until then it reads 0.
    m_Bits = uint32_t(label) & kLabelMask;
}

Object::~Object() = default;

const char* Object::GetClassName() const
{
    return ClassIDToString(GetClassID());
}

void Object::StaticInitialize()
{
    if (ms_IDToPointer != nullptr)
        return;
    InstanceIdToObjectPtrHashMap* map = QUELT_NEW(InstanceIdToObjectPtrHashMap, kMemBaseObject)();
    InstanceIDMapWriteLock lock;
    ms_IDToPointer = map;
}

void Object::StaticDestroy()
{
    InstanceIdToObjectPtrHashMap* map;
    {
        InstanceIDMapWriteLock lock;
        map = ms_IDToPointer;
        ms_IDToPointer = nullptr;
    }
    // A lookup that read the map's address before it was cleared may still
    // be reading the map.
    InstanceIDMapAccess::SynchronizeReaders();
    QUELT_DELETE(map, kMemBaseObject);
}

// --- Instance IDs -----------------------------------------------------------

Object* Object::CalculateCachedClassID(Object* object)
{
    const uint32_t classID = uint32_t(object->GetClassIDVirtualInternal());
    object->m_Bits = (object->m_Bits & ((1u << kClassIDShift) - 1)) | (classID << kClassIDShift);
    return object;
}

namespace
{
bool IsReservedInstanceID(int32_t id)
{
    return id == InstanceIdToObjectPtrHashMap::kEmptyKey || id == InstanceIdToObjectPtrHashMap::kDeletedKey;
}

void ReportReservedInstanceID(int32_t id)
{
    // These two mark empty and deleted buckets; entering them would break the table.
    char message[128];
    std::snprintf(message, sizeof(message), "Instance ID %d is reserved and cannot name an object", id);
    ErrorString(message);
}

// The object registered first keeps the ID; a second claim is a fault of its
// creator, so say so. Outside the map's writer lock: logging may look up.
void ReportHeldInstanceID(const Object& object)
{
    const int32_t id = object.GetInstanceID();
    char message[160];
    std::snprintf(message, sizeof(message),
                  "Instance ID %d is already held by another object; the new %s was not registered", id,
                  object.GetClassName());
    ErrorStringObject(message, id);
}
} // namespace

bool Object::InsertObjectInMap(Object* object)
{
    const int32_t id = object->GetInstanceID();
    if (IsReservedInstanceID(id))
    {
        ReportReservedInstanceID(id);
        return false;
    }
    Object* holder = nullptr;
    {
        InstanceIDMapWriteLock lock;
        if (ms_IDToPointer == nullptr)
            return false;
        std::pair<InstanceIdToObjectPtrHashMap::iterator, bool> result =
            ms_IDToPointer->insert(std::make_pair(id, object));
        if (result.second)
        {
            gIDMapInsertions.fetch_add(1, std::memory_order_relaxed);
            return true;
        }
        holder = result.first->second;
    }
    if (holder == object)
        return true;
    ReportHeldInstanceID(*object);
    return false;
}

void Object::RegisterInstanceIDsNoLock(Object* const* objects, size_t count)
{
    for (size_t begin = 0; begin < count; begin += kRegisterChunk)
    {
        const size_t end = std::min(count, begin + kRegisterChunk);
        for (size_t i = begin; i < end; ++i)
            CalculateCachedClassID(objects[i]);
        // Refused objects are reported once the lock is let go.
        bool refused[kRegisterChunk] = {};
        bool anyRefused = false;
        {
            InstanceIDMapWriteLock lock;
            if (ms_IDToPointer == nullptr)
                return;
            for (size_t i = begin; i < end; ++i)
            {
                Object* object = objects[i];
                const int32_t id = object->GetInstanceID();
                bool& refusedHere = refused[i - begin];
                if (IsReservedInstanceID(id))
                    refusedHere = true;
                else
                {
                    std::pair<InstanceIdToObjectPtrHashMap::iterator, bool> result =
                        ms_IDToPointer->insert(std::make_pair(id, object));
                    if (result.second)
                        gIDMapInsertions.fetch_add(1, std::memory_order_relaxed);
                    refusedHere = !result.second && result.first->second != object;
                }
                anyRefused = anyRefused || refusedHere;
            }
        }
        if (!anyRefused)
            continue;
        for (size_t i = begin; i < end; ++i)
        {
            if (!refused[i - begin])
                continue;
            if (IsReservedInstanceID(objects[i]->GetInstanceID()))
                ReportReservedInstanceID(objects[i]->GetInstanceID());
            else
                ReportHeldInstanceID(*objects[i]);
        }
    }
}

Object* Object::AllocateAndAssignInstanceIDNoLock(Object* object)
{
    object->m_InstanceID = gLowestInstanceID.fetch_sub(2, std::memory_order_relaxed) - 2;
    CalculateCachedClassID(object);
    InsertObjectInMap(object);
    return object;
}

Object* Object::AllocateAndAssignInstanceID(Object* object)
{
    LockObjectMap();
    AllocateAndAssignInstanceIDNoLock(object);
    UnlockObjectMap();
    return object;
}

void Object::RegisterInstanceID(Object* object)
{
    LockObjectMap();
    InsertObjectInMap(object);
    UnlockObjectMap();
}

void Object::ReserveInstanceIDMap(size_t additional)
{
    InstanceIDMapWriteLock lock;
    if (ms_IDToPointer != nullptr)
        ms_IDToPointer->resize(ms_IDToPointer->size() + additional);
}

void Object::RegisterInstanceIDNoLock(Object* object)
{
    CalculateCachedClassID(object);
    InsertObjectInMap(object);
}

void Object::DoneLoadingManagers()
{
    int32_t current = gLowestInstanceID.load(std::memory_order_relaxed);
    while (current > -10000 && !gLowestInstanceID.compare_exchange_weak(current, -10000, std::memory_order_relaxed))
    {
    }
}

int32_t Object::GetRuntimeInstanceIDCounter()
{
    return gLowestInstanceID.load(std::memory_order_relaxed);
}

void Object::SetRuntimeInstanceIDCounterForTests(int32_t value)
{
    gLowestInstanceID.store(value, std::memory_order_relaxed);
}

int TakeNextNegativeInstanceID()
{
    return gLowestInstanceID.fetch_sub(2, std::memory_order_relaxed) - 2;
}

Object* Object::Produce(int classID, int instanceID, MemLabelIdentifier label, ObjectCreationMode mode)
{
    const RTTI* rtti = ClassIDToRTTI(classID);
    if (rtti == nullptr || rtti->factory == nullptr)
        return nullptr;
    Object* object = rtti->factory(label, mode);
    if (object == nullptr)
        return nullptr;

    if (instanceID != 0)
    {
        object->SetInstanceID(instanceID);
        CalculateCachedClassID(object);
        if (mode == kCreateObjectDefault)
            RegisterInstanceID(object);
        else if (mode == kCreateObjectDefaultNoLock)
            InsertObjectInMap(object);
        return object;
    }
    if (mode == kCreateObjectDefaultNoLock)
        AllocateAndAssignInstanceIDNoLock(object);
    else
        AllocateAndAssignInstanceID(object);
    return object;
}

// --- Lookups ----------------------------------------------------------------

Object* Object::IDToPointer(int instanceID)
{
    return InstanceIDMapAccess::Find(ms_IDToPointer, instanceID);
}

Object* Object::IDToPointerNoThreadCheck(int instanceID)
{
    return IDToPointer(instanceID);
}

Object* Object::IDToPointerThreadSafe(int instanceID)
{
    LockObjectMap();
    Object* object = IDToPointer(instanceID);
    UnlockObjectMap();
    return object;
}

void Object::CheckInstanceIDsLoaded(int* ids, int count)
{
    InstanceIDMapReadLock lock;
    const InstanceIdToObjectPtrHashMap* map = ms_IDToPointer;
    if (map == nullptr)
        return;
    for (int i = 0; i < count; ++i)
    {
        if (map->find(ids[i]) != map->end())
            ids[i] = 0;
    }
}

uint64_t Object::GetInstanceIDMapInsertionCount()
{
    return gIDMapInsertions.load(std::memory_order_relaxed);
}

int Object::GetLoadedObjectCount()
{
    InstanceIDMapReadLock lock;
    // size() counts live entries: elements minus deleted buckets.
    return ms_IDToPointer ? int(ms_IDToPointer->size()) : 0;
}

void Object::RegisterDestroyedCallback(ObjectDestroyedCallback* callback)
{
    gDestroyedCallback = callback;
}

ObjectDestroyedCallback* Object::GetDestroyedCallback()
{
    return gDestroyedCallback;
}

// --- Events -----------------------------------------------------------------

void Object::AddEvent(ObjectEventCallback* callback, void* userData)
{
    if (gEventPool == nullptr)
        CreateEventPool(nullptr);
    EventEntry* entry = static_cast<EventEntry*>(gEventPool->Allocate());
    entry->userData = userData;
    entry->callback = callback;
    entry->next = m_EventList;
    m_EventList = entry;
}

void Object::RemoveEvent(ObjectEventCallback* callback, void* userData)
{
    EventEntry** link = &m_EventList;
    while (*link != nullptr)
    {
        EventEntry* entry = *link;
        if (entry->callback == callback && entry->userData == userData)
        {
            *link = entry->next;
            gEventPool->Deallocate(entry);
            return;
        }
        link = &entry->next;
    }
}

bool Object::HasEvent(ObjectEventCallback* callback, void* userData) const
{
    for (const EventEntry* entry = m_EventList; entry != nullptr; entry = entry->next)
    {
        if (entry->callback == callback && entry->userData == userData)
            return true;
    }
    return false;
}

void ReleaseObjectEventList(Object::EventEntry* list)
{
    while (list != nullptr)
    {
        Object::EventEntry* next = list->next;
        gEventPool->Deallocate(list);
        list = next;
    }
}

void Object::InvokeEvent(int eventCode)
{
    EventEntry* entry = m_EventList;
    while (entry != nullptr)
    {
        // The callback may remove its own node.
        EventEntry* next = entry->next;
        entry->callback(entry->userData, this, eventCode);
        entry = next;
    }
}

// --- Managed wrapper --------------------------------------------------------

void Object::SetCachedScriptingObject(MonoObject* object)
{
    IObjectScriptingBridge* bridge = GetObjectScriptingBridge();
    if (object != nullptr)
    {
        m_ScriptingGCHandle = bridge ? bridge->NewGCHandle(object, false) : 0;
        m_CachedScriptingObject = object;
        return;
    }
    if (m_CachedScriptingObject == nullptr)
        return;
    if (bridge != nullptr)
    {
        bridge->SetCachedPtrOnScriptingWrapper(m_CachedScriptingObject, nullptr);
        if (m_ScriptingGCHandle != 0)
            bridge->FreeGCHandle(m_ScriptingGCHandle);
    }
    m_ScriptingGCHandle = 0;
    m_CachedScriptingObject = nullptr;
}

void Object::SetupWeakHandle()
{
    IObjectScriptingBridge* bridge = GetObjectScriptingBridge();
    if (m_ScriptingGCHandle == 0 || bridge == nullptr)
        return;
    MonoObject* target = bridge->GetGCHandleTarget(m_ScriptingGCHandle);
    const uint64_t weak = bridge->NewGCHandle(target, true);
    SetCachedScriptingObject(nullptr);
    m_ScriptingGCHandle = weak;
}

bool Object::RevertWeakHandle()
{
    IObjectScriptingBridge* bridge = GetObjectScriptingBridge();
    if (m_ScriptingGCHandle == 0 || bridge == nullptr)
        return false;
    MonoObject* target = bridge->GetGCHandleTarget(m_ScriptingGCHandle);
    bridge->FreeGCHandle(m_ScriptingGCHandle);
    m_ScriptingGCHandle = 0;
    if (target == nullptr)
        return false;
    SetCachedScriptingObject(target);
    return true;
}

// Object's own class row: registered through its derived classes.
void Object::RegisterClass()
{
    RegisterClass(ClassID(Object), kClassID_Undefined, "Object", int(sizeof(Object)), nullptr, true, false);
}
