// The persistent manager's object loading: producing objects from their
// file's entries, reading them into the loading table (on demand or in bulk
// on the loading thread) and integrating them on the main thread.
// Lock order everywhere: the manager lock, then m_LoadingTableMutex, then the
// object-table lock. The manager lock is taken once, by the outermost call;
// what runs under it calls the Locked bodies.

#include "Runtime/Serialization/PersistentManager.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Threads/ObjectMapLock.h"
#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Serialization/Remapper.h"
#include "Runtime/Serialization/SerializedFile.h"

#include <algorithm>
#include <cstdio>

namespace
{
const char kRecursiveSerializationMessage[] =
    "Recursive Serialization is not supported. You can't dereference a PPtr while loading. (Constructors of C# "
    "classes may not load objects either eg. EditorGUIUtility.TextContent should be moved to OnEnable. See "
    "stacktrace.)";

// Sets the active read stream for one read and puts the previous one back.
class ActiveReadStreamScope
{
public:
    ActiveReadStreamScope(int32_t& active, int32_t index) : m_Active(active), m_Previous(active) { m_Active = index; }
    ~ActiveReadStreamScope() { m_Active = m_Previous; }
    ActiveReadStreamScope(const ActiveReadStreamScope&) = delete;
    ActiveReadStreamScope& operator=(const ActiveReadStreamScope&) = delete;

private:
    int32_t& m_Active;
    int32_t m_Previous;
};

// Releases the remapper's reserved range on every way out of a whole-file load.
class ReservedRangeScope
{
public:
    explicit ReservedRangeScope(Remapper& remapper) : m_Remapper(remapper) {}
    ~ReservedRangeScope()
    {
        if (m_Reserved)
            m_Remapper.ReleaseRange();
    }
    ReservedRangeScope(const ReservedRangeScope&) = delete;
    ReservedRangeScope& operator=(const ReservedRangeScope&) = delete;
    void SetReserved() { m_Reserved = true; }

private:
    Remapper& m_Remapper;
    bool m_Reserved = false;
};

// The entry's object, read under the loading-table lock: inserting may move
// entries, so no entry pointer is kept past the lock.
Object* RequestedEntryObject(LoadingTableEntry* entry)
{
    return entry != nullptr ? entry->object : nullptr;
}
} // namespace

// --- Producing -------------------------------------------------------------

namespace
{
const int kScriptBehaviourClassID = 114;
// How many keys ahead walks over instance-ID lists prefetch loading-table
// buckets: far enough to hide a memory access behind reading the objects.
const int kPrefetchDistance = 4;
PersistentManager::ScriptBehaviourBinder* gScriptBinder = nullptr;
} // namespace

Object* PersistentManager::ProduceObject(SerializedFile& file, const SerializedObjectIdentifier& identifier,
                                         int instanceID, ObjectCreationMode mode)
{
    int classID = 0;
    LocalSerializedObjectIdentifier scriptReference;
    MemLabelIdentifier label = kMemBaseObject;
    if (!file.GetProduceData(identifier.localIdentifierInFile, classID, scriptReference, label))
        return nullptr;

    Object* object = Object::Produce(classID, instanceID, label, mode);
    if (object == nullptr)
    {
        char message[64];
        std::snprintf(message, sizeof(message), "Could not produce class with ID %d.", classID);
        ErrorString(message);
        return nullptr;
    }
    // A script behaviour gets its script and managed class before any field
    // is read, so that the fields land in an instance of the right class.
    if (classID == kScriptBehaviourClassID && scriptReference.localIdentifierInFile != 0 && gScriptBinder != nullptr)
    {
        const int scriptID = LocalIdentifierToInstanceIDLocked(identifier.serializedFileIndex, scriptReference);
        Object* script = nullptr;
        if (LoadingTableEntry* entry = m_LoadingTable.Find(scriptID))
            script = entry->object;
        if (script == nullptr)
            script = Object::IDToPointerThreadSafe(scriptID);
        gScriptBinder(*object, scriptID, script);
    }
    return object;
}

void PersistentManager::SetScriptBehaviourBinder(ScriptBehaviourBinder* binder)
{
    gScriptBinder = binder;
}

LoadingTableEntry* PersistentManager::GetOrProduceLoadingEntry(SerializedFile& file,
                                                               const SerializedObjectIdentifier& identifier,
                                                               int instanceID, bool requestLoad,
                                                               LoadingTable::Probe& probe)
{
    // The caller holds m_LoadingTableMutex. A probe of this key that nothing
    // changed since stands for the lookup.
    if (LoadingTableEntry* entry = m_LoadingTable.FindUnlessProbed(instanceID, probe))
    {
        if (requestLoad)
            entry->loadRequested = true;
        return entry;
    }
    // The insertion below touches the key's bucket: fetch it while the
    // object is produced.
    __builtin_prefetch(m_LoadingTable.BucketAddress(instanceID), 1);
    // Not entered into the object table: integration does that on the main thread.
    Object* object = ProduceObject(file, identifier, instanceID, kCreateObjectFromNonMainThread);
    if (object == nullptr)
        return nullptr;
    LoadingTableEntry entry = {instanceID, nullptr, object, false, false, requestLoad};
    return &m_LoadingTable.Insert(entry, probe);
}

SerializedFile* PersistentManager::GetFileIfObjectAvailable(const SerializedObjectIdentifier& identifier)
{
    if (identifier.serializedFileIndex < 0 || identifier.serializedFileIndex >= int(m_Streams.size()))
        return nullptr;
    StreamEntry& stream = GetStreamLocked(identifier.serializedFileIndex);
    SerializedFile* file = stream.file;
    if (file == nullptr || !file->HasObject(identifier.localIdentifierInFile))
        return nullptr;
    if (IsDestroyed(stream, identifier.localIdentifierInFile))
        return nullptr;
    return file;
}

void PersistentManager::MarkObjectLoaded(int instanceID, const LoadingTable::Probe& probe, const TypeTree* oldType,
                                         bool didTypeTreeChange)
{
    MutexAutoLock lock(m_LoadingTableMutex);
    LoadingTableEntry* entry = m_LoadingTable.FindAt(instanceID, probe);
    if (entry == nullptr)
        return;
    if (entry->object != nullptr)
        entry->object->AwakeFromLoadThreaded();
    entry->oldType = oldType;
    entry->didTypeTreeChange = didTypeTreeChange;
    entry->loaded = true;
}

// --- Loading ---------------------------------------------------------------

Object* PersistentManager::LoadObjectThreaded(int instanceID)
{
    LockScope managerLock(*this);
    return LoadObjectThreadedLocked(instanceID);
}

Object* PersistentManager::LoadObjectThreadedLocked(int instanceID)
{
    {
        MutexAutoLock lock(m_LoadingTableMutex);
        LoadingTableEntry* entry = m_LoadingTable.Find(instanceID);
        if (entry != nullptr && entry->loadRequested)
            return entry->object;
    }

    SerializedObjectIdentifier identifier;
    if (!m_Remapper->InstanceIDToSerializedObjectIdentifier(instanceID, identifier))
        return nullptr;
    SerializedFile* file = GetFileIfObjectAvailable(identifier);
    if (file == nullptr)
        return nullptr;

    return ReadRequestedObject(*file, identifier, instanceID, true);
}

Object* PersistentManager::ReadRequestedObject(SerializedFile& file, const SerializedObjectIdentifier& identifier,
                                               int instanceID, bool persistent)
{
    Object* object;
    LoadingTable::Probe probe;
    {
        MutexAutoLock lock(m_LoadingTableMutex);
        object = RequestedEntryObject(GetOrProduceLoadingEntry(file, identifier, instanceID, true, probe));
    }
    if (object == nullptr)
        return nullptr;

    TypeTree* oldType = nullptr;
    bool didTypeTreeChange = false;
    {
        ActiveReadStreamScope active(m_ActiveReadStream, identifier.serializedFileIndex);
        file.ReadObject(identifier.localIdentifierInFile, kCreateObjectFromNonMainThread, persistent, &oldType,
                        &didTypeTreeChange, *object);
    }
    MarkObjectLoaded(instanceID, probe, oldType, didTypeTreeChange);
    return object;
}

Object* PersistentManager::ReadObject(int instanceID)
{
    // An object the loading thread has read already is integrated now.
    m_LoadingTableMutex.Lock();
    if (Object* integrated = IntegrateLoadedObject(instanceID))
        return integrated;

    LockScope managerLock(*this);
    if (m_ActiveReadStream != -1)
    {
        ErrorString(kRecursiveSerializationMessage);
        return nullptr;
    }
    Object* object = LoadObjectThreadedLocked(instanceID);
    if (object != nullptr)
        FlushLoadingTable();
    return object;
}

void PersistentManager::SkipLoadedInstanceIDs(int* instanceIDs, int count)
{
    dynamic_array<int32_t> loading(kMemTempAlloc);
    {
        MutexAutoLock lock(m_LoadingTableMutex);
        m_LoadingTable.GetSortedInstanceIDs(loading);
    }
    if (!loading.empty())
    {
        for (int i = 0; i < count; ++i)
            if (std::binary_search(loading.begin(), loading.end(), instanceIDs[i]))
                instanceIDs[i] = 0;
    }
    LockObjectMap();
    Object::CheckInstanceIDsLoaded(instanceIDs, count);
    UnlockObjectMap();
}

void PersistentManager::LoadObjectsThreaded(const int* instanceIDs, int count, LoadProgress& progress)
{
    LockScope managerLock(*this);
    dynamic_array<int> ids(kMemTempAlloc);
    if (count > 0)
        ids.assign(instanceIDs, instanceIDs + count);
    SkipLoadedInstanceIDs(ids.data(), int(ids.size()));

    for (size_t i = 0; i < ids.size(); ++i)
    {
        progress.Step();
        const int instanceID = ids[i];
        if (instanceID == 0)
            continue;
        SerializedObjectIdentifier identifier;
        if (!m_Remapper->InstanceIDToSerializedObjectIdentifier(instanceID, identifier))
            continue;
        SerializedFile* file = GetFileIfObjectAvailable(identifier);
        if (file == nullptr)
            continue;
        if (Object* object = ReadRequestedObject(*file, identifier, instanceID, true))
            progress.CallLoadedCallbacks(object);
    }
    LoadRemainingPreallocatedObjectsLocked();
}

int PersistentManager::LoadFileCompletelyThreaded(const QueltStr& path, const int64_t* localIdentifiers,
                                                  int* instanceIDs, int count, bool reserveInstanceIDRange,
                                                  LoadProgress& progress)
{
    LockScope managerLock(*this);
    const int index = InsertPathNameInternal(path, true);
    if (index == -1)
        return 1;
    // Keep the file, not the stream entry: opening other files while reading
    // may grow the stream table.
    SerializedFile* file = GetStreamLocked(index).file;
    if (file == nullptr)
        return 1;

    dynamic_array<int64_t> allIdentifiers(kMemTempAlloc);
    dynamic_array<int> ownInstanceIDs(kMemTempAlloc);
    if (count == -1)
    {
        GetAllFileIDsLocked(path, allIdentifiers);
        localIdentifiers = allIdentifiers.data();
        count = int(allIdentifiers.size());
        progress.total += float(count);
        instanceIDs = nullptr;
    }
    if (count <= 0)
        count = 0;
    if (instanceIDs == nullptr)
    {
        ownInstanceIDs.resize_initialized(size_t(count), 0);
        instanceIDs = ownInstanceIDs.data();
    }

    ReservedRangeScope range(*m_Remapper);
    bool useRange = false;
    int32_t freshFirst = 0;
    int32_t freshLast = 0;
    if (reserveInstanceIDRange)
    {
        int64_t largest = 0;
        for (int i = 0; i < count; ++i)
            largest = std::max(largest, localIdentifiers[i]);
        const int32_t start = m_Remapper->ReserveRange(index, largest);
        if (start != 0)
        {
            range.SetReserved();
            useRange = true;
            freshFirst = start;
            freshLast = int32_t(int64_t(start) + 2 * largest);
            // The remapper's own rule: identifiers inside the range convert by
            // arithmetic, negative ones take IDs from the maps.
            for (int i = 0; i < count; ++i)
                instanceIDs[i] =
                    m_Remapper->GetOrCreateInstanceID(SerializedObjectIdentifier(index, localIdentifiers[i]));
        }
    }
    if (!useRange)
    {
        // No range (or none could be reserved): the maps name the objects,
        // and what is loaded or loading already is left alone. IDs the maps
        // hand out now are fresh, like a reserved range's.
        const int32_t highestBefore = m_Remapper->GetHighestInstanceID();
        for (int i = 0; i < count; ++i)
            instanceIDs[i] = m_Remapper->GetOrCreateInstanceID(SerializedObjectIdentifier(index, localIdentifiers[i]));
        if (m_Remapper->GetHighestInstanceID() > highestBefore)
        {
            freshFirst = highestBefore + 2;
            freshLast = m_Remapper->GetHighestInstanceID();
        }
        SkipLoadedInstanceIDs(instanceIDs, count);
    }

    // The objects of a scene file (read into a reserved range) are not
    // persistent; a load that fell back to the maps reads persistent ones.
    // The file's stream stays active while the whole file is produced and
    // read.
    const bool persistent = !useRange;
    {
        // The table indexes the load's instance IDs by position: fresh ones
        // (a reserved range, or the IDs the maps just handed out), so that a
        // reference to one that the table never held needs no search of the
        // object table; or else the span of the IDs the maps had, mostly one
        // run of even numbers too.
        const bool fresh = freshFirst != 0;
        int32_t lowest = freshFirst;
        int32_t highest = freshLast;
        if (!fresh)
        {
            for (int i = 0; i < count; ++i)
            {
                const int32_t id = instanceIDs[i];
                if (id <= 0)
                    continue;
                lowest = lowest == 0 ? id : std::min(lowest, id);
                highest = std::max(highest, id);
            }
        }
        MutexAutoLock lock(m_LoadingTableMutex);
        m_LoadingTable.Reserve(size_t(count));
        if (lowest > 0)
            m_LoadingTable.IndexRange(lowest, highest, size_t(count), fresh);
    }
    {
        ActiveReadStreamScope active(m_ActiveReadStream, index);
        for (int i = 0; i < count; ++i)
        {
            if (i + kPrefetchDistance < count)
                __builtin_prefetch(m_LoadingTable.BucketAddress(instanceIDs[i + kPrefetchDistance]));
            progress.Step();
            const int instanceID = instanceIDs[i];
            if (instanceID == 0)
                continue;
            const SerializedObjectIdentifier identifier(index, localIdentifiers[i]);
            if (Object* object = ReadRequestedObject(*file, identifier, instanceID, persistent))
                progress.CallLoadedCallbacks(object);
        }
    }
    LoadRemainingPreallocatedObjectsLocked();
    return 0;
}

int PersistentManager::LoadFileCompletely(const QueltStr& path)
{
    LockScope managerLock(*this);
    LoadProgress progress;
    const int result = LoadFileCompletelyThreaded(path, nullptr, nullptr, -1, false, progress);
    AwakeAllLoadedObjects();
    return result;
}

// --- Preallocation ---------------------------------------------------------

Object* PersistentManager::PreallocateObject(int instanceID)
{
    if (Object* object = Object::IDToPointer(instanceID))
        return object;
    return PreallocateObjectNotInObjectTable(instanceID);
}

Object* PersistentManager::PreallocateObjectNotInObjectTable(int instanceID)
{
    // An entry being loaded is found without waiting for the running load.
    LoadingTable::Probe probe;
    {
        MutexAutoLock lock(m_LoadingTableMutex);
        if (LoadingTableEntry* entry = m_LoadingTable.Find(instanceID, probe))
            return entry->object;
    }
    return PreallocateMissingObject(instanceID, probe);
}

Object* PersistentManager::PreallocateMissingObject(int instanceID, LoadingTable::Probe& probe)
{
    LockScope managerLock(*this);
    SerializedObjectIdentifier identifier;
    if (!m_Remapper->InstanceIDToSerializedObjectIdentifier(instanceID, identifier))
        return nullptr;
    SerializedFile* file = GetFileIfObjectAvailable(identifier);
    if (file == nullptr)
        return nullptr;
    MutexAutoLock lock(m_LoadingTableMutex);
    return RequestedEntryObject(GetOrProduceLoadingEntry(*file, identifier, instanceID, false, probe));
}

void PersistentManager::LoadRemainingPreallocatedObjectsLocked()
{
    // An object that could not be read stays preallocated; it is tried once,
    // so such an entry cannot keep the loop going forever.
    dynamic_array<int> tried(kMemTempAlloc);
    dynamic_array<int> pending(kMemTempAlloc);
    for (;;)
    {
        pending.clear();
        {
            MutexAutoLock lock(m_LoadingTableMutex);
            // Mostly there is nothing to read: ask in memory order first,
            // and collect in table order only when something is.
            auto pendingEntry = [&](const LoadingTableEntry& entry)
            { return !entry.loadRequested && !std::binary_search(tried.begin(), tried.end(), entry.instanceID); };
            if (!m_LoadingTable.AnyOf(pendingEntry))
                return;
            m_LoadingTable.ForEach(
                [&](LoadingTableEntry& entry)
                {
                    if (pendingEntry(entry))
                        pending.push_back(entry.instanceID);
                });
        }
        if (pending.empty())
            return;
        for (int instanceID : pending)
            LoadObjectThreadedLocked(instanceID);
        for (int instanceID : pending)
            tried.push_back(instanceID);
        std::sort(tried.begin(), tried.end());
    }
}

// --- Integration -----------------------------------------------------------

Object* PersistentManager::IntegrateLoadedObject(int instanceID)
{
    // The caller locked m_LoadingTableMutex; every path below unlocks it.
    LoadingTableEntry* entry = m_LoadingTable.Find(instanceID);
    if (entry == nullptr || !entry->loaded)
    {
        m_LoadingTableMutex.Unlock();
        return nullptr;
    }
    Object* object = entry->object;
    m_LoadingTable.Erase(*entry);
    if (object != nullptr)
        Object::RegisterInstanceID(object);
    m_LoadingTableMutex.Unlock();

    if (object != nullptr)
    {
        if (m_CheckConsistencyBeforeAwake)
            object->CheckConsistency();
        object->AwakeFromLoad(kDidLoadThreaded);
    }
    return object;
}

void PersistentManager::MoveLoadedObjectsToAwakeQueue(const int* instanceIDs, int count, AwakeFromLoadQueue& queue)
{
    MutexAutoLock lock(m_LoadingTableMutex);
    if (count <= 0)
        return;
    queue.Reserve(size_t(count));
    m_LoadingTable.EraseEach(instanceIDs, size_t(count),
                             [&](LoadingTableEntry& entry)
                             {
                                 if (entry.object != nullptr)
                                     queue.Add(*entry.object, entry.oldType, entry.didTypeTreeChange);
                             });
}

void PersistentManager::MoveAllLoadedObjectsToAwakeQueue(AwakeFromLoadQueue& queue)
{
    MutexAutoLock lock(m_LoadingTableMutex);
    // The queue reads each object's class from its header: the entries wait
    // a few steps in a ring while their objects are fetched, and are added
    // in table order all the same.
    const size_t kRing = 8;
    LoadingTableEntry ring[kRing];
    size_t queued = 0;
    auto add = [&](const LoadingTableEntry& entry)
    { queue.Add(*entry.object, entry.oldType, entry.didTypeTreeChange); };
    m_LoadingTable.ForEach(
        [&](LoadingTableEntry& entry)
        {
            if (entry.object == nullptr)
                return;
            __builtin_prefetch(entry.object);
            if (queued >= kRing)
                add(ring[queued % kRing]);
            ring[queued % kRing] = entry;
            ++queued;
        });
    for (size_t i = queued > kRing ? queued - kRing : 0; i < queued; ++i)
        add(ring[i % kRing]);
    m_LoadingTable.Clear();
}

void PersistentManager::QueueLoadedObjectsForIntegration(dynamic_array<int>& idQueue)
{
    MutexAutoLock lock(m_LoadingTableMutex);
    m_LoadingTable.ForEach([&](LoadingTableEntry& entry) { idQueue.push_back(entry.instanceID); });
}

void PersistentManager::AwakeAllLoadedObjects()
{
    AwakeFromLoadQueue queue(kMemTempAlloc);
    MoveAllLoadedObjectsToAwakeQueue(queue);
    queue.RegisterObjectInstanceIDs();
    queue.PersistentManagerAwakeFromLoad(m_CheckConsistencyBeforeAwake);
}

void PersistentManager::FlushLoadingTable()
{
    LockScope managerLock(*this);
    MutexAutoLock lock(m_LoadingTableMutex);
    while (!m_LoadingTable.Empty())
    {
        LoadRemainingPreallocatedObjectsLocked();
        AwakeAllLoadedObjects();
    }
}

Object* PersistentManager::FindLoadedObjectThreadSafe(int instanceID)
{
    MutexAutoLock lock(m_LoadingTableMutex);
    const LoadingTableEntry* entry = m_LoadingTable.Find(instanceID);
    return entry != nullptr && entry->loaded ? entry->object : nullptr;
}

Object* PersistentManager::FindInLoadingTable(int instanceID)
{
    MutexAutoLock lock(m_LoadingTableMutex);
    const LoadingTableEntry* entry = m_LoadingTable.Find(instanceID);
    return entry != nullptr ? entry->object : nullptr;
}

// --- Re-reading ------------------------------------------------------------

bool PersistentManager::ReloadObjectFromFile(Object* object)
{
    if (object == nullptr)
        return false;
    LockScope managerLock(*this);
    const int instanceID = object->GetInstanceID();
    SerializedObjectIdentifier identifier;
    if (!m_Remapper->InstanceIDToSerializedObjectIdentifier(instanceID, identifier))
    {
        ErrorStringObject("Trying to reload asset from disk that is not stored on disk", instanceID);
        return false;
    }
    SerializedFile* file = GetFileIfObjectAvailable(identifier);
    if (file == nullptr)
    {
        ErrorStringObject("Trying to reload asset but can't find object on disk", instanceID);
        return false;
    }
    TypeTree* oldType = nullptr;
    bool didTypeTreeChange = false;
    {
        ActiveReadStreamScope active(m_ActiveReadStream, identifier.serializedFileIndex);
        file->ReadObject(identifier.localIdentifierInFile, kCreateObjectFromNonMainThread, true, &oldType,
                         &didTypeTreeChange, *object);
        object->AwakeFromLoadThreaded();
    }
    object->AwakeFromLoad(kDidLoadThreaded);
    FlushLoadingTable();
    return true;
}
