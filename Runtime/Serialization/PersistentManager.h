#pragma once
// The one owner of every serialized file the process reads: a stream slot
// per path name (its position is the file's global serialized file index),
// files opened on demand, the mapping between stored objects and instance
// IDs (through the Remapper), and the loading table of objects read off the
// main thread until the main thread integrates them.
//
// Threads: the main thread and the loading thread. The manager lock
// (m_Mutex) guards streams, paths, path remaps, the remapper and the active
// streams. It is taken once per thread: a call made while the calling thread
// holds it (the reference conversions and preallocations of a running load)
// goes on without taking it again;
// m_LoadingTableMutex the loading table; m_ExternalStreamsMutex the set of
// external streams. Lock order: m_Mutex, then m_LoadingTableMutex, then the
// object-table lock.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Utilities/QueltStr.h"
#include "Runtime/Objects/ObjectDefines.h"
#include "Runtime/Objects/PersistentManagerInterface.h"
#include "Runtime/Serialization/LoadingTable.h"
#include "Runtime/Serialization/SerializedObjectIdentifier.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

class AwakeFromLoadQueue;
class Object;
class Remapper;
class SerializedFile;
class TypeTree;
struct FileIdentifier;

// Read flag of the built-in resource files (bit 24 of the instruction flags).
enum
{
    kBuiltinResourceFileReadFlag = 0x1000000,
    kPersistentManagerReadCacheBlockSize = 7168,
};

// Progress and per-object callbacks of the bulk loads.
struct LoadProgress
{
    typedef void LoadedCallback(Object* object, void* userData);
    struct Callback
    {
        LoadedCallback* function;
        void* userData;
    };

    float* progress = nullptr; // receives the progress; may be null
    float scale = 1.0f;
    float total = 0.0f;
    float processed = 0.0f;
    dynamic_array<Callback> loadedCallbacks;

    // One object done: processed moves on (never past total) and the target,
    // when there is one, gets processed * scale / total (1 when total is 0).
    void Step()
    {
        processed = processed + 1.0f < total ? processed + 1.0f : total;
        if (progress != nullptr)
        {
            // The main thread reads the target while the load runs.
            float value = total == 0.0f ? 1.0f : processed * scale / total;
            __atomic_store(progress, &value, __ATOMIC_RELAXED);
        }
    }
    void CallLoadedCallbacks(Object* object) const
    {
        for (const Callback& callback : loadedCallbacks)
            callback.function(object, callback.userData);
    }
};

// The persistent manager. The concrete player manager (which keeps the path
// table) is PlayerPersistentManager below; see the file comment for threads.
class PersistentManager : public IPersistentManager
{
public:
    // Binds a newly produced script behaviour to its script (null when the
    // script object is missing); installed by the scripting runtime. Runs on
    // the loading thread under the manager's locks.
    typedef void ScriptBehaviourBinder(Object& behaviour, int scriptInstanceID, Object* script);
    static void SetScriptBehaviourBinder(ScriptBehaviourBinder* binder);

    struct StreamEntry
    {
        SerializedFile* file = nullptr;
        int64_t highestLocalID = 0;
        // Local identifiers destroyed or detached from this file; created on
        // first use, owned.
        dynamic_array<int64_t>* destroyedObjects = nullptr;
        // Result of the last open: 0 opened/not tried, 1 newer version, -1 failed.
        int32_t loadError = 0;
    };
    // (key, value) of one per-stream file-index map, sorted by key.
    struct FileIndexPair
    {
        int32_t key;
        int32_t value;
    };
    typedef dynamic_array<FileIndexPair> FileIndexMap;
    typedef std::pair<QueltStr, QueltStr> PathRemapEntry;
    typedef std::set<QueltStr, std::less<QueltStr>, stl_allocator<QueltStr, kMemSerialization>> PathSet;

    PersistentManager();
    ~PersistentManager() override;
    PersistentManager(const PersistentManager&) = delete;
    PersistentManager& operator=(const PersistentManager&) = delete;

    // ---- Paths and streams ----
    // Index of the path (ASCII case ignored), registered when create; -1 else.
    int InsertPathName(const QueltStr& path, bool create);
    int InsertFileIdentifier(const FileIdentifier& identifier, bool create);
    QueltStr PathIDToPathName(int index);
    FileIdentifier PathIDToFileIdentifier(int index);
    // Opens the file when not open. Caller holds the manager lock. The
    // reference stays valid until the next path is registered.
    StreamEntry& GetStream(int index);
    SerializedFile* GetSerializedFile(const QueltStr& path);
    bool IsStreamLoaded(const QueltStr& path);
    bool IsExternalStream(const QueltStr& path);
    // A serialized file stored inside another file (an archive node).
    bool LoadExternalStream(const QueltStr& pathName, const QueltStr& filePath, uint32_t flags, int64_t offset,
                            int64_t size);
    // An empty `to` removes the remap of `from`.
    void SetPathRemap(const QueltStr& from, const QueltStr& to);
    // The manager lock; nested Lock and Unlock pairs on one thread balance.
    void Lock();
    void Unlock();
    bool IsLockedByCurrentThread() const
    {
        return m_LockOwner.load(std::memory_order_relaxed) == PlatformThread::GetCurrentThreadID();
    }

    // ---- Identifiers ----
    int LookupInstanceID(const QueltStr& path, int64_t localIdentifierInFile) override;
    bool InstanceIDToSerializedObjectIdentifier(int instanceID, SerializedObjectIdentifier& identifier);
    // In the name space of the active read stream; 0 when none.
    void LocalSerializedObjectIdentifierToInstanceID(const LocalSerializedObjectIdentifier& localIdentifier,
                                                     int& instanceID);
    // In the name space of the active write stream; (0, 0) when none.
    void InstanceIDToLocalSerializedObjectIdentifier(int instanceID, LocalSerializedObjectIdentifier& localIdentifier);
    // Both conversions in an explicit stream's name space (caller holds the lock).
    int LocalIdentifierToInstanceIDInStream(int streamIndex, const LocalSerializedObjectIdentifier& localIdentifier);
    int GetClassIDFromPathAndFileID(const QueltStr& path, int64_t localIdentifierInFile);
    int GetSerializedClassID(int instanceID);
    bool IsObjectAvailable(int instanceID);
    void GetAllFileIDs(const QueltStr& path, dynamic_array<int64_t>& localIdentifiers);
    void GetAllFileIDsAndClassIDs(const QueltStr& path, dynamic_array<int64_t>& localIdentifiers,
                                  dynamic_array<int>& classIDs);
    void GetLoadedInstanceIDsAtPath(const QueltStr& path, std::set<int>& instanceIDs);

    // ---- Object loading and integration (PersistentManagerLoading.cpp) ----
    Object* ReadObject(int instanceID) override;
    Object* LoadObjectThreaded(int instanceID);
    Object* PreallocateObject(int instanceID);
    // The same for an instance ID the caller found absent from the object table.
    Object* PreallocateObjectNotInObjectTable(int instanceID);
    void LoadObjectsThreaded(const int* instanceIDs, int count, LoadProgress& progress);
    // 0 on success, 1 when the path cannot be registered or its file is not open.
    int LoadFileCompletelyThreaded(const QueltStr& path, const int64_t* localIdentifiers, int* instanceIDs, int count,
                                   bool reserveInstanceIDRange, LoadProgress& progress);
    int LoadFileCompletely(const QueltStr& path) override;
    bool ReloadObjectFromFile(Object* object);
    // Caller holds m_LoadingTableMutex; released on every path.
    Object* IntegrateLoadedObject(int instanceID);
    void MoveLoadedObjectsToAwakeQueue(const int* instanceIDs, int count, AwakeFromLoadQueue& queue);
    void MoveAllLoadedObjectsToAwakeQueue(AwakeFromLoadQueue& queue);
    void QueueLoadedObjectsForIntegration(dynamic_array<int>& idQueue);
    void AwakeAllLoadedObjects();
    // Caller holds the manager lock.
    void FlushLoadingTable();
    Object* FindLoadedObjectThreadSafe(int instanceID);
    Object* FindInLoadingTable(int instanceID);

    // ---- Unloading ----
    void UnloadStream(const QueltStr& path, bool forgetDestroyedObjects);
    void UnloadUnusedSerializedFiles();
    void DetachObjectFromFile(int instanceID, bool markDestroyedInFile) override;
    bool RemoveStreamFromRemapper(const QueltStr& path);

    // ---- Errors ----
    QueltStr GetLoadErrorMessage(const QueltStr& path);

    // ---- Life cycle ----
    void DoneLoadingManagers() override;
    bool SetCheckConsistencyBeforeAwake(bool check) override;

    // Script types of a file's type list have negative class IDs.
    static bool IsScriptClassID(int classID) { return classID < 0; }

    // ---- The object model's interface ----
    Object* FindOrLoadObjectThreadSafe(int instanceID) override;
    Object* FindPartiallyLoadedObject(int instanceID) override { return FindLoadedObjectThreadSafe(instanceID); }
    bool IsStoredObjectAvailable(int instanceID) override { return IsObjectAvailable(instanceID); }
    int GetStoredClassID(int instanceID) override { return instanceID > 0 ? GetSerializedClassID(instanceID) : -1; }
    void InstanceIDToLocalIdentifier(int instanceID, LocalSerializedObjectIdentifier& out) override
    {
        InstanceIDToLocalSerializedObjectIdentifier(instanceID, out);
    }
    void LocalIdentifierToInstanceID(const LocalSerializedObjectIdentifier& identifier, int& outInstanceID) override
    {
        LocalSerializedObjectIdentifierToInstanceID(identifier, outInstanceID);
    }
    void LoadObjects(const int* instanceIDs, int count) override;

    // ---- Accessors (tests, the load operations) ----
    Remapper& GetRemapper() { return *m_Remapper; }
    Mutex& GetLoadingTableMutex() { return m_LoadingTableMutex; }
    int GetActiveReadStream() const { return m_ActiveReadStream; }
    void SetActiveWriteStream(int index) { m_ActiveWriteStream = index; }
    int GetStreamCount() const { return int(m_Streams.size()); }

protected:
    // The path table of the concrete manager; the manager lock is held.
    virtual int InsertFileIdentifierInternal(const FileIdentifier& identifier, bool create) = 0;
    virtual int InsertPathNameInternal(const QueltStr& path, bool create) = 0;
    virtual QueltStr PathIDToPathNameInternal(int index) = 0;
    virtual FileIdentifier PathIDToFileIdentifierInternal(int index) = 0;
    // A new path got the next index: give it an empty slot.
    void AddStream();

private:
    // Takes the manager lock for its scope unless this thread holds it already.
    class LockScope
    {
    public:
        explicit LockScope(PersistentManager& manager)
            : m_Manager(manager.IsLockedByCurrentThread() ? nullptr : &manager)
        {
            if (m_Manager != nullptr)
                m_Manager->Lock();
        }
        ~LockScope()
        {
            if (m_Manager != nullptr)
                m_Manager->Unlock();
        }
        LockScope(const LockScope&) = delete;
        LockScope& operator=(const LockScope&) = delete;

    private:
        PersistentManager* m_Manager;
    };

    // The bodies of the calls of the same names; the caller holds the lock.
    StreamEntry& GetStreamLocked(int index);
    int LocalIdentifierToInstanceIDLocked(int streamIndex, const LocalSerializedObjectIdentifier& localIdentifier);
    void GetAllFileIDsLocked(const QueltStr& path, dynamic_array<int64_t>& localIdentifiers);
    Object* LoadObjectThreadedLocked(int instanceID);
    // Reads what was preallocated and not read yet.
    void LoadRemainingPreallocatedObjectsLocked();

    void BuildExternalReferenceMaps(StreamEntry& entry, int index);
    QueltStr ResolvePath(const QueltStr& path) const;
    void UnloadStreamInternal(int index, bool forgetDestroyedObjects);
    static bool IsDestroyed(const StreamEntry& entry, int64_t localIdentifier);

    // Object loading helpers (PersistentManagerLoading.cpp).
    Object* ProduceObject(SerializedFile& file, const SerializedObjectIdentifier& identifier, int instanceID,
                          ObjectCreationMode mode);
    // Under m_LoadingTableMutex. The probe is kept for the entry's later lookups.
    LoadingTableEntry* GetOrProduceLoadingEntry(SerializedFile& file, const SerializedObjectIdentifier& identifier,
                                                int instanceID, bool requestLoad, LoadingTable::Probe& probe);
    // The stream's open file when it holds the object and it was not destroyed.
    SerializedFile* GetFileIfObjectAvailable(const SerializedObjectIdentifier& identifier);
    void MarkObjectLoaded(int instanceID, const LoadingTable::Probe& probe, const TypeTree* oldType,
                          bool didTypeTreeChange);
    // Requests the object's loading entry, reads it with its file's stream
    // active and marks it loaded. Null when it could not be produced.
    Object* ReadRequestedObject(SerializedFile& file, const SerializedObjectIdentifier& identifier, int instanceID,
                                bool persistent);
    // PreallocateObjectNotInObjectTable after a lookup of the loading table
    // that missed (the probe is that lookup's).
    Object* PreallocateMissingObject(int instanceID, LoadingTable::Probe& probe);
    // Sets to 0 the IDs already in the loading table or the object table.
    void SkipLoadedInstanceIDs(int* instanceIDs, int count);

protected:
    dynamic_array<StreamEntry> m_Streams;
    dynamic_array<FileIndexMap> m_GlobalToLocalFileIndex;
    dynamic_array<FileIndexMap> m_LocalToGlobalFileIndex;
    Remapper* m_Remapper;
    std::vector<PathRemapEntry, stl_allocator<PathRemapEntry, kMemSerialization>> m_PathRemap;
    int32_t m_ActiveReadStream = -1;
    // Main thread only, like the awakening it governs.
    bool m_CheckConsistencyBeforeAwake = false;
    int32_t m_ActiveWriteStream = -1;
    PathSet m_ExternalStreams;
    Mutex m_Mutex;
    // The thread holding m_Mutex (0: none) and how often it took it through
    // Lock; both written by the holder only.
    std::atomic<PlatformThread::ThreadID> m_LockOwner{0};
    int m_LockDepth = 0;
    Mutex m_LoadingTableMutex;
    Mutex m_ExternalStreamsMutex;
    LoadingTable m_LoadingTable;
};

// The player's manager: the path table (lower-cased name -> index, and the
// names as first given). Guarded by the manager lock.
class PlayerPersistentManager : public PersistentManager
{
public:
    PlayerPersistentManager();
    ~PlayerPersistentManager() override;

protected:
    int InsertFileIdentifierInternal(const FileIdentifier& identifier, bool create) override;
    int InsertPathNameInternal(const QueltStr& path, bool create) override;
    QueltStr PathIDToPathNameInternal(int index) override;
    FileIdentifier PathIDToFileIdentifierInternal(int index) override;

private:
    std::map<QueltStr, int, std::less<QueltStr>, stl_allocator<std::pair<const QueltStr, int>, kMemSerialization>>
        m_PathToIndex;
    std::vector<QueltStr, stl_allocator<QueltStr, kMemSerialization>> m_PathNames;
};

// Builds the player's manager and installs it as the object model's manager.
void CreatePersistentManager();
// Destroys it and puts the null manager back.
void ReleasePersistentManager();
// The concrete manager; only between Create and Release.
PersistentManager& GetPlayerPersistentManager();
bool IsPersistentManagerCreated();
