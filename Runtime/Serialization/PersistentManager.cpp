/*
 * Gives each file path a stream index, opens the serialized file behind an index on first use, and
 * translates between instance IDs and a file index with a local identifier. The stream table and
 * the two per-stream index maps are parallel arrays, so one index serves all three, and
 * registering a new path appends a slot to each. Opening a file registers the paths of its
 * externals, which can move those slots, so references into the arrays must be fetched again
 * afterwards. Public calls that use these tables take the recursive manager lock, then work
 * through Internal or Locked variants that expect it to be held. The set of external stream names
 * has its own mutex, taken inside the manager lock wherever both are needed.
 */
#include "Runtime/Serialization/PersistentManager.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Core/Utilities/StringUtilities.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Serialization/Remapper.h"
#include "Runtime/Serialization/ResourceImage.h"
#include "Runtime/Serialization/SerializedFile.h"
#include "Runtime/Serialization/Transfer/SafeBinaryRead.h"
#include "Runtime/Serialization/Transfer/StreamingInfo.h"
#include "Runtime/Serialization/Transfer/TypeTree.h"
#include "Runtime/Storage/Async/AsyncReadManager.h"
#include "Runtime/Storage/Files/FileUtilities.h"

#include <algorithm>

namespace
{
// Set by the base constructor and cleared by the destructor of the same object; the free functions
// below reach the manager through it.
PersistentManager* gPlayerPersistentManager = nullptr;

// Opening either path adds kBuiltinResourceFileReadFlag. The first one also identifies the
// built-in terrain script in TerrainPatch.
const char kDefaultResourcesPath[] = "library/quelt default resources";
const char kEditorResourcesPath[] = "library/quelt editor resources";
const int kTerrainScriptPathID = 12000;
const int kTerrainClassID = 218;
const int kMonoBehaviourClassID = 114;

QueltStr ToLowerAsciiCopy(const QueltStr& path)
{
    QueltStr lower(path);
    for (char& c : lower)
        c = ToLowerAscii(c);
    return lower;
}

// Binary search of a sorted per-stream map; null on a miss.
const PersistentManager::FileIndexPair* FindPair(const PersistentManager::FileIndexMap& map, int32_t key)
{
    auto it = std::lower_bound(map.begin(), map.end(), key,
                               [](const PersistentManager::FileIndexPair& p, int32_t k) { return p.key < k; });
    // The iterator is returned as a pointer into the map, so it stays usable only until the map is
    // changed or freed.
    return it != map.end() && it->key == key ? it : nullptr;
}

// Overwrites an existing key, inserts a missing one at its sorted place.
void SetPair(PersistentManager::FileIndexMap& map, int32_t key, int32_t value)
{
    auto it = std::lower_bound(map.begin(), map.end(), key,
                               [](const PersistentManager::FileIndexPair& p, int32_t k) { return p.key < k; });
    if (it != map.end() && it->key == key)
        it->value = value;
    else
        map.insert(it, PersistentManager::FileIndexPair{key, value});
}

void StoredTypeCheck(SerializedType& type, const TypeTree& currentTree)
{
    // 0 stands for equal and 1 for different. A type without a stored tree counts as different,
    // and the null test keeps IsEqual from being reached.
    type.equalState = type.typeTree != nullptr && IsEqual(type.typeTree->Root(), currentTree.Root()) ? 0 : 1;
}

// A behaviour stored with the built-in terrain script becomes a Terrain.
void TerrainPatch(ObjectInfo& object, const FileIdentifier& external, int64_t scriptLocalIdentifier)
{
    if (object.classID != kMonoBehaviourClassID || scriptLocalIdentifier != kTerrainScriptPathID)
        return;
    // Either mark is enough: the fixed GUID or the path name.
    const bool builtinGuid = external.guid == QueltGUID(0, 0, 14, 0);
    if (!builtinGuid && external.pathName != kDefaultResourcesPath)
        return;
    // The class and the script index change together; a Terrain that kept the old index would
    // still refer to a script type.
    object.classID = kTerrainClassID;
    object.scriptTypeIndex = -1;
}
} // namespace

// ---------------------------------------------------------------------------
// Life cycle

PersistentManager::PersistentManager()
    : m_Streams(kMemSerialization), m_GlobalToLocalFileIndex(kMemSerialization),
      m_LocalToGlobalFileIndex(kMemSerialization), m_Remapper(QUELT_NEW(Remapper, kMemSerialization)()),
      m_LoadingTable(kMemSerialization)
{
    gPlayerPersistentManager = this;
    SetPersistentManager(this);
    // Both hooks are static and so shared by all serialized files, which is why the destructor
    // sets them back to null.
    SerializedFile::SetStoredTypeCheck(&StoredTypeCheck);
    SerializedFile::SetTerrainPatch(&TerrainPatch);
    RegisterBasicTypeConverters();
}

PersistentManager::~PersistentManager()
{
    {
        LockScope lock(*this);
        for (StreamEntry& entry : m_Streams)
        {
            // The lists of destroyed objects are allocated by DetachObjectFromFile and owned by
            // their entries, so they are freed by hand here.
            QUELT_DELETE(entry.destroyedObjects, kMemSerialization);
            entry.destroyedObjects = nullptr;
            if (entry.file != nullptr)
                entry.file->Release();
            entry.file = nullptr;
        }
    }
    QUELT_DELETE(m_Remapper, kMemSerialization);
    m_Remapper = nullptr;
    SafeBinaryRead::CleanupConverterTable();
    SerializedFile::SetStoredTypeCheck(nullptr);
    SerializedFile::SetTerrainPatch(nullptr);
    m_LoadingTable.Clear();
    {
        MutexAutoLock lock(m_ExternalStreamsMutex);
        m_ExternalStreams.clear();
    }
    m_PathRemap.clear();
    m_Streams.clear_dealloc();
    m_GlobalToLocalFileIndex.clear_dealloc();
    m_LocalToGlobalFileIndex.clear_dealloc();
    // A manager that has since been replaced by a newer one leaves the global pointers alone.
    if (gPlayerPersistentManager == this)
    {
        gPlayerPersistentManager = nullptr;
        SetPersistentManager(nullptr);
    }
}

void CreatePersistentManager()
{
    // The new object is not stored here because its base constructor sets the global pointer. A
    // second call finds that pointer and does nothing.
    if (gPlayerPersistentManager == nullptr)
        QUELT_NEW(PlayerPersistentManager, kMemSerialization)();
}

void ReleasePersistentManager()
{
    // Works on a local copy because the destructor sets the global to null while the delete is
    // running.
    PersistentManager* manager = gPlayerPersistentManager;
    if (manager != nullptr)
        QUELT_DELETE(manager, kMemSerialization);
    // The read thread may serve streams to the very end.
    DestroyAsyncReadManager();
}

// CreatePersistentManager must have run before this, as the pointer is dereferenced without a
// test; IsPersistentManagerCreated answers whether it has.
PersistentManager& GetPlayerPersistentManager()
{
    return *gPlayerPersistentManager;
}

bool IsPersistentManagerCreated()
{
    return gPlayerPersistentManager != nullptr;
}

void PersistentManager::DoneLoadingManagers()
{
    {
        // The scope ends before Object::DoneLoadingManagers is called, so this function does not
        // hold the lock during that call.
        LockScope lock(*this);
        m_Remapper->RaiseHighestInstanceID(10000);
    }
    Object::DoneLoadingManagers();
}

// Returns the previous setting so that a caller can restore it afterwards.
bool PersistentManager::SetCheckConsistencyBeforeAwake(bool check)
{
    const bool previous = m_CheckConsistencyBeforeAwake;
    m_CheckConsistencyBeforeAwake = check;
    return previous;
}

// ---------------------------------------------------------------------------
// Paths and streams

void PersistentManager::AddStream()
{
    // The three arrays must grow in the same step to keep their indexes matching. Each push may
    // reallocate, after which references to entries or maps taken earlier are no longer valid.
    m_Streams.push_back(StreamEntry());
    m_GlobalToLocalFileIndex.push_back(FileIndexMap(kMemSerialization));
    m_LocalToGlobalFileIndex.push_back(FileIndexMap(kMemSerialization));
}

// Takes the lock and forwards to the lookup supplied by the subclass. Code already running under
// the lock calls the Internal form directly.
int PersistentManager::InsertPathName(const QueltStr& path, bool create)
{
    LockScope lock(*this);
    return InsertPathNameInternal(path, create);
}

int PersistentManager::InsertFileIdentifier(const FileIdentifier& identifier, bool create)
{
    LockScope lock(*this);
    return InsertFileIdentifierInternal(identifier, create);
}

QueltStr PersistentManager::PathIDToPathName(int index)
{
    LockScope lock(*this);
    return PathIDToPathNameInternal(index);
}

FileIdentifier PersistentManager::PathIDToFileIdentifier(int index)
{
    LockScope lock(*this);
    return PathIDToFileIdentifierInternal(index);
}

// The remap table is kept sorted without regard to case, so the search has to use the same
// comparison as SetPathRemap. A mapped target is returned as stored, and just an unmapped path is
// made absolute. No lock is taken here, so the caller must hold it.
QueltStr PersistentManager::ResolvePath(const QueltStr& path) const
{
    auto it = std::lower_bound(m_PathRemap.begin(), m_PathRemap.end(), path,
                               [](const PathRemapEntry& e, const QueltStr& p) { return StrICmp(e.first, p) < 0; });
    if (it != m_PathRemap.end() && StrICmp(it->first, path) == 0)
        return it->second;
    return GetAbsolutePath(path.c_str());
}

void PersistentManager::SetPathRemap(const QueltStr& from, const QueltStr& to)
{
    LockScope lock(*this);
    auto it = std::lower_bound(m_PathRemap.begin(), m_PathRemap.end(), from,
                               [](const PathRemapEntry& e, const QueltStr& p) { return StrICmp(e.first, p) < 0; });
    const bool found = it != m_PathRemap.end() && StrICmp(it->first, from) == 0;
    // An empty target removes the mapping, or does nothing if there is none. A stream that is
    // already open keeps its file; the new mapping counts the next time the path is opened.
    if (to.empty())
    {
        if (found)
            m_PathRemap.erase(it);
    }
    else if (found)
        it->second = to;
    else
        m_PathRemap.insert(it, PathRemapEntry(from, to));
}

void PersistentManager::Lock()
{
    const PlatformThread::ThreadID self = PlatformThread::GetCurrentThreadID();
    // Relaxed order is enough: a thread can find its own ID here only if it stored it itself, and
    // any other value sends it to the mutex, which provides the ordering.
    if (m_LockOwner.load(std::memory_order_relaxed) != self)
    {
        m_Mutex.Lock();
        m_LockOwner.store(self, std::memory_order_relaxed);
    }
    // Changed only by the owning thread. Two nested locks raise the depth to 2 while the mutex is
    // taken once.
    ++m_LockDepth;
}

void PersistentManager::Unlock()
{
    // A thread that does not hold the lock has nothing to release.
    if (!IsLockedByCurrentThread())
        return;
    if (--m_LockDepth == 0)
    {
        // The owner is cleared before the mutex is released. In the other order this store could
        // wipe out the ID of a thread that had just taken the lock.
        m_LockOwner.store(0, std::memory_order_relaxed);
        m_Mutex.Unlock();
    }
}

// The returned reference outlives the lock taken here, so a caller needs to hold the lock itself
// while using it.
PersistentManager::StreamEntry& PersistentManager::GetStream(int index)
{
    LockScope lock(*this);
    return GetStreamLocked(index);
}

// Returns the entry for an index handed out by path registration and opens its file if needed. A
// null file in the result means the open failed, so callers have to test it. The failure itself
// does not block anything: the next call tries the open again.
PersistentManager::StreamEntry& PersistentManager::GetStreamLocked(int index)
{
    StreamEntry& entry = m_Streams[index];
    if (entry.file != nullptr)
        return entry;
    const QueltStr pathName = PathIDToPathNameInternal(index);
    if (pathName.empty())
        return entry;
    const QueltStr resolved = ResolvePath(pathName);
    if (!FileExists(resolved.c_str()))
    {
        // Nothing was tried: a missing file explains no load error.
        entry.loadError = 0;
        return entry;
    }

    const bool builtin =
        StrICmp(pathName.c_str(), kDefaultResourcesPath) == 0 || StrICmp(pathName.c_str(), kEditorResourcesPath) == 0;
    const uint32_t flags = builtin ? kBuiltinResourceFileReadFlag : 0;

    SerializedFile* file = CreateSerializedFile();
    ResourceImage* images[kResourceImageCount] = {nullptr, nullptr, nullptr};
    static const char* const kImageExtensions[kResourceImageCount] = {"resG", "res", "resS"};
    // kind indexes both the image array and the extension names, so the order of the names has to
    // match the resource image constants.
    for (int kind = 0; kind < kResourceImageCount; ++kind)
    {
        // Streamed data stays on disk: readers fetch it by path and offset.
        if (kind == kStreamingResourceImage)
            continue;
        // The image name is the resolved path with a second extension added, so a remapped file
        // looks for its images beside the target. A missing image stays null.
        const QueltStr imagePath = resolved + "." + kImageExtensions[kind];
        if (FileExists(imagePath.c_str()))
            images[kind] = CreateResourceImage(imagePath.c_str());
    }

    // The last two arguments are the offset and size, where LoadExternalStream passes its caller's
    // values.
    const int result =
        file->InitializeRead(resolved.c_str(), images, kPersistentManagerReadCacheBlockSize, 0, flags, 0, -1);
    // Stored on success as well, so an earlier failure does not linger for GetLoadErrorMessage.
    entry.loadError = result;
    if (result != kSerializedFileReadOK)
    {
        file->Release();
        return entry;
    }
    // The file has to be in the entry first, because BuildExternalReferenceMaps reads it from
    // there.
    entry.file = file;
    BuildExternalReferenceMaps(entry, index);
    // Registering the external paths may have moved the slots.
    return m_Streams[index];
}

// Fills both directions of the index translation for a file that has just been opened. Externals
// are numbered from 1 and 0 means the file itself: if stream 2 lists externals with global indexes
// 4 and 7, local to global becomes 0:2, 1:4, 2:7, and the other map holds the reverse.
void PersistentManager::BuildExternalReferenceMaps(StreamEntry& openedEntry, int index)
{
    // Taken out before the loop, because openedEntry may refer to a moved slot once the first
    // external path is registered.
    SerializedFile* file = openedEntry.file;
    // The highest ID is never lowered, so a value reached earlier survives closing and reopening
    // the file.
    m_Streams[index].highestLocalID = std::max(m_Streams[index].highestLocalID, file->GetHighestID());
    const size_t count = file->GetExternals().size();
    for (size_t n = 1; n <= count; ++n)
    {
        const FileIdentifier external = file->GetExternals()[n - 1];
        const int g = InsertFileIdentifierInternal(external, true);
        // Index per call: registering a path appends slots.
        SetPair(m_GlobalToLocalFileIndex[index], g, int32_t(n));
        SetPair(m_LocalToGlobalFileIndex[index], int32_t(n), g);
    }
    // Written last so that a file which lists itself among its externals still maps its own global
    // index to 0; SetPair overwrites the number given in the loop.
    SetPair(m_GlobalToLocalFileIndex[index], index, 0);
    SetPair(m_LocalToGlobalFileIndex[index], 0, index);
}

// Registers the path even when there is no such file. Null means that the open did not succeed.
SerializedFile* PersistentManager::GetSerializedFile(const QueltStr& path)
{
    LockScope lock(*this);
    const int index = InsertPathNameInternal(path, true);
    if (index == -1)
        return nullptr;
    return GetStreamLocked(index).file;
}

// Neither registers the path nor opens the file, so asking changes nothing.
bool PersistentManager::IsStreamLoaded(const QueltStr& path)
{
    LockScope lock(*this);
    const int index = InsertPathNameInternal(path, false);
    return index != -1 && m_Streams[index].file != nullptr;
}

bool PersistentManager::IsExternalStream(const QueltStr& path)
{
    // The set holds each stream's name as first registered, so any case of
    // the path finds it.
    LockScope lock(*this);
    const int index = InsertPathNameInternal(path, false);
    if (index == -1)
        return false;
    const QueltStr name = PathIDToPathNameInternal(index);
    MutexAutoLock externalLock(m_ExternalStreamsMutex);
    return m_ExternalStreams.count(name) != 0;
}

bool PersistentManager::LoadExternalStream(const QueltStr& pathName, const QueltStr& filePath, uint32_t flags,
                                           int64_t offset, int64_t size)
{
    LockScope lock(*this);
    const int index = InsertPathNameInternal(pathName, true);
    if (index == -1)
        return false;
    // A second load under the same name is refused; the stream has to be unloaded first.
    if (m_Streams[index].file != nullptr)
    {
        ErrorString("Tryng to load a stream which is already loaded.");
        return false;
    }
    if (!FileExists(filePath.c_str()))
        return false;

    SerializedFile* file = CreateSerializedFile();
    ResourceImage* images[kResourceImageCount] = {nullptr, nullptr, nullptr};
    const int result =
        file->InitializeRead(filePath.c_str(), images, kPersistentManagerReadCacheBlockSize, 0, flags, offset, size);
    // The path stays registered after a failure, and the result is kept in its slot.
    m_Streams[index].loadError = result;
    if (result != kSerializedFileReadOK)
    {
        file->Release();
        return false;
    }
    // The mark keeps UnloadUnusedSerializedFiles away from this stream. An ordinary reopen goes
    // through pathName and knows nothing of filePath, the offset or the size.
    file->SetIsExternal(true);
    m_Streams[index].file = file;
    BuildExternalReferenceMaps(m_Streams[index], index);
    // Stores the spelling first registered, not the caller's, because IsExternalStream and
    // UnloadStreamInternal look the name up in that form.
    const QueltStr name = PathIDToPathNameInternal(index);
    MutexAutoLock externalLock(m_ExternalStreamsMutex);
    m_ExternalStreams.insert(name);
    return true;
}

// ---------------------------------------------------------------------------
// Identifiers

int PersistentManager::LookupInstanceID(const QueltStr& path, int64_t localIdentifierInFile)
{
    LockScope lock(*this);
    const int index = InsertPathNameInternal(path, true);
    if (index == -1)
        return 0;
    // An ID is handed out without opening the file or checking that the object exists;
    // IsObjectAvailable answers that question.
    return m_Remapper->GetOrCreateInstanceID(SerializedObjectIdentifier(index, localIdentifierInFile));
}

bool PersistentManager::InstanceIDToSerializedObjectIdentifier(int instanceID, SerializedObjectIdentifier& identifier)
{
    LockScope lock(*this);
    return m_Remapper->InstanceIDToSerializedObjectIdentifier(instanceID, identifier);
}

int PersistentManager::LocalIdentifierToInstanceIDInStream(int streamIndex,
                                                           const LocalSerializedObjectIdentifier& localIdentifier)
{
    LockScope lock(*this);
    return LocalIdentifierToInstanceIDLocked(streamIndex, localIdentifier);
}

int PersistentManager::LocalIdentifierToInstanceIDLocked(int streamIndex,
                                                         const LocalSerializedObjectIdentifier& localIdentifier)
{
    // A local identifier of 0 is the null reference and becomes instance ID 0, as does a stream
    // index out of range.
    if (localIdentifier.localIdentifierInFile == 0 || streamIndex < 0 || streamIndex >= int(m_Streams.size()))
        return 0;
    // File index 0 means the stream itself and needs no map. Other numbers go through the map
    // filled when the file was opened: with 1:4 in stream 2, a reference to file 1 names an object
    // in stream 4.
    int32_t globalIndex = streamIndex;
    if (localIdentifier.localSerializedFileIndex != 0)
    {
        const FileIndexPair* pair =
            FindPair(m_LocalToGlobalFileIndex[streamIndex], localIdentifier.localSerializedFileIndex);
        // Reached for a number the file does not list, and for a stream that is closed, since
        // unloading empties its maps.
        if (pair == nullptr)
            return 0;
        globalIndex = pair->value;
    }
    return m_Remapper->GetOrCreateInstanceID(
        SerializedObjectIdentifier(globalIndex, localIdentifier.localIdentifierInFile));
}

void PersistentManager::LocalSerializedObjectIdentifierToInstanceID(
    const LocalSerializedObjectIdentifier& localIdentifier, int& instanceID)
{
    LockScope lock(*this);
    // References can be resolved only relative to the stream being read; with no active read the
    // result is 0.
    instanceID = m_ActiveReadStream == -1 ? 0 : LocalIdentifierToInstanceIDLocked(m_ActiveReadStream, localIdentifier);
}

void PersistentManager::InstanceIDToLocalSerializedObjectIdentifier(int instanceID,
                                                                    LocalSerializedObjectIdentifier& localIdentifier)
{
    LockScope lock(*this);
    // Reset first, so that each early return below leaves a null reference in the output.
    localIdentifier = LocalSerializedObjectIdentifier();
    const int w = m_ActiveWriteStream;
    // No write stream (the player never sets one): nothing to convert into.
    if (instanceID == 0 || w < 0 || w >= int(m_Streams.size()))
        return;
    SerializedObjectIdentifier identifier;
    if (!m_Remapper->InstanceIDToSerializedObjectIdentifier(instanceID, identifier))
        return;
    // Covers files already known to the write stream, including the stream itself, whose pair
    // gives file index 0.
    if (const FileIndexPair* pair = FindPair(m_GlobalToLocalFileIndex[w], identifier.serializedFileIndex))
    {
        localIdentifier.localSerializedFileIndex = pair->value;
        localIdentifier.localIdentifierInFile = identifier.localIdentifierInFile;
        return;
    }
    // A new external reference needs the write stream's file to hold it.
    SerializedFile* file = m_Streams[w].file;
    if (file == nullptr)
        return;
    file->AddExternal(PathIDToFileIdentifierInternal(identifier.serializedFileIndex));
    // The new external is last in the list and numbering starts at 1, so its number is the new
    // size: added after two others it becomes 3.
    const int32_t n = int32_t(file->GetExternals().size());
    // Both maps are updated together, so the next reference to the same file finds the pair and
    // adds no second external.
    SetPair(m_GlobalToLocalFileIndex[w], identifier.serializedFileIndex, n);
    SetPair(m_LocalToGlobalFileIndex[w], n, identifier.serializedFileIndex);
    localIdentifier.localSerializedFileIndex = n;
    localIdentifier.localIdentifierInFile = identifier.localIdentifierInFile;
}

int PersistentManager::GetClassIDFromPathAndFileID(const QueltStr& path, int64_t localIdentifierInFile)
{
    LockScope lock(*this);
    const int index = InsertPathNameInternal(path, true);
    if (index == -1)
        return -1;
    // Opens the file if needed. -1 covers an unknown path, a file that does not open and an object
    // the file lacks.
    SerializedFile* file = GetStreamLocked(index).file;
    if (file == nullptr || !file->HasObject(localIdentifierInFile))
        return -1;
    return file->GetClassID(localIdentifierInFile);
}

int PersistentManager::GetSerializedClassID(int instanceID)
{
    LockScope lock(*this);
    SerializedObjectIdentifier identifier;
    if (!m_Remapper->InstanceIDToSerializedObjectIdentifier(instanceID, identifier))
        return -1;
    // Objects marked as destroyed still report their class here; IsObjectAvailable is the one that
    // leaves them out.
    SerializedFile* file = GetStreamLocked(identifier.serializedFileIndex).file;
    if (file == nullptr || !file->HasObject(identifier.localIdentifierInFile))
        return -1;
    return file->GetClassID(identifier.localIdentifierInFile);
}

bool PersistentManager::IsDestroyed(const StreamEntry& entry, int64_t localIdentifier)
{
    if (entry.destroyedObjects == nullptr)
        return false;
    const dynamic_array<int64_t>& destroyed = *entry.destroyedObjects;
    // A linear search over an unsorted list, to which DetachObjectFromFile appends without looking
    // for duplicates.
    return std::find(destroyed.begin(), destroyed.end(), localIdentifier) != destroyed.end();
}

bool PersistentManager::IsObjectAvailable(int instanceID)
{
    LockScope lock(*this);
    SerializedObjectIdentifier identifier;
    if (!m_Remapper->InstanceIDToSerializedObjectIdentifier(instanceID, identifier))
        return false;
    const StreamEntry& entry = GetStreamLocked(identifier.serializedFileIndex);
    if (entry.file == nullptr || !entry.file->HasObject(identifier.localIdentifierInFile) ||
        IsDestroyed(entry, identifier.localIdentifierInFile))
        return false;
    // The object must also be of a known class that is not abstract, since an abstract class
    // cannot be instantiated.
    const Object::RTTI* rtti = Object::ClassIDToRTTI(entry.file->GetClassID(identifier.localIdentifierInFile));
    return rtti != nullptr && !rtti->isAbstract;
}

void PersistentManager::GetAllFileIDs(const QueltStr& path, dynamic_array<int64_t>& localIdentifiers)
{
    LockScope lock(*this);
    GetAllFileIDsLocked(path, localIdentifiers);
}

void PersistentManager::GetAllFileIDsLocked(const QueltStr& path, dynamic_array<int64_t>& localIdentifiers)
{
    // Cleared before anything can fail, so an unknown path or an unopened file gives an empty
    // list.
    localIdentifiers.clear();
    const int index = InsertPathNameInternal(path, true);
    if (index == -1)
        return;
    const StreamEntry& entry = GetStreamLocked(index);
    if (entry.file == nullptr)
        return;
    entry.file->GetProducibleFileIDs(localIdentifiers);
    if (entry.destroyedObjects == nullptr || entry.destroyedObjects->empty())
        return;
    // remove_if moves the kept IDs to the front and returns their end, whose distance from begin
    // is the new size. With 2 destroyed, {1, 2, 3} becomes {1, 3} and the size 2.
    localIdentifiers.resize_uninitialized(size_t(std::remove_if(localIdentifiers.begin(), localIdentifiers.end(),
                                                                [&](int64_t id) { return IsDestroyed(entry, id); }) -
                                                 localIdentifiers.begin()));
}

void PersistentManager::GetAllFileIDsAndClassIDs(const QueltStr& path, dynamic_array<int64_t>& localIdentifiers,
                                                 dynamic_array<int>& classIDs)
{
    LockScope lock(*this);
    GetAllFileIDsLocked(path, localIdentifiers);
    classIDs.clear();
    if (localIdentifiers.empty())
        return;
    // A list with entries proves that the path is registered and its file open, so neither -1 nor
    // a null file can occur here. Both arrays keep the same order: classIDs[i] belongs to
    // localIdentifiers[i].
    SerializedFile* file = m_Streams[InsertPathNameInternal(path, false)].file;
    classIDs.reserve(localIdentifiers.size());
    for (int64_t id : localIdentifiers)
        classIDs.push_back(file->GetClassID(id));
}

void PersistentManager::GetLoadedInstanceIDsAtPath(const QueltStr& path, std::set<int>& instanceIDs)
{
    LockScope lock(*this);
    // An unknown path is not registered, and the set is then left as it was.
    const int index = InsertPathNameInternal(path, false);
    if (index != -1)
        m_Remapper->GetLoadedInstanceIDsOfFile(index, instanceIDs);
}

// ---------------------------------------------------------------------------
// The object model's interface

Object* PersistentManager::FindOrLoadObjectThreadSafe(int instanceID)
{
    if (instanceID == 0)
        return nullptr;
    // Run-time objects live in the object table alone.
    if (instanceID < 0)
        return Object::IDToPointer(instanceID);
    // An object is in one table at most: integration moves it from the
    // loading table into the object table under the loading table's lock.
    // Most references a load follows name objects of that load, so the
    // loading table is asked first; what it lacks now is either in the
    // object table already or in neither.
    bool neverHeld;
    // Filled by the search and handed on after a miss, so that PreallocateMissingObject can use
    // its result.
    LoadingTable::Probe probe;
    {
        MutexAutoLock lock(m_LoadingTableMutex);
        if (LoadingTableEntry* entry = m_LoadingTable.Find(instanceID, probe))
            return entry->object;
        // An ID of a load's fresh range that the table never held has no
        // object anywhere yet, so the object table is not searched; its
        // entry's bucket is fetched while the object is made.
        neverHeld = m_LoadingTable.NeverHeld(instanceID);
        // The second argument announces a write. This is merely a hint to the processor and
        // changes no result.
        if (neverHeld)
            __builtin_prefetch(m_LoadingTable.BucketAddress(instanceID), 1);
    }
    if (!neverHeld)
    {
        if (Object* object = Object::IDToPointer(instanceID))
            return object;
    }
    // Produced now, read by the running load's pass over preallocated objects.
    // Entries are made only under the manager lock: while this thread holds
    // it, the miss above still stands.
    if (IsLockedByCurrentThread())
        return PreallocateMissingObject(instanceID, probe);
    // Without the manager lock another thread may have added the entry since the search, so the
    // probe is not passed on.
    return PreallocateObjectNotInObjectTable(instanceID);
}

void PersistentManager::LoadObjects(const int* instanceIDs, int count)
{
    // Held across both steps, so no other thread can take the manager lock between loading the
    // objects and awaking them.
    LockScope lock(*this);
    LoadProgress progress;
    LoadObjectsThreaded(instanceIDs, count, progress);
    AwakeAllLoadedObjects();
}

// ---------------------------------------------------------------------------
// Unloading

void PersistentManager::UnloadStreamInternal(int index, bool forgetDestroyedObjects)
{
    // Closes the file but keeps the slot and its path, so the index stays valid and a later
    // GetStreamLocked can open the file again. The caller must hold the lock.
    StreamEntry& entry = m_Streams[index];
    if (entry.file == nullptr)
        return;
    // A kept list still hides the destroyed objects after the file is reopened; dropping it makes
    // them available again.
    if (forgetDestroyedObjects)
    {
        QUELT_DELETE(entry.destroyedObjects, kMemSerialization);
        entry.destroyedObjects = nullptr;
    }
    entry.file->Release();
    entry.file = nullptr;
    // The translation belongs to the open file and is rebuilt from its externals at the next open.
    m_GlobalToLocalFileIndex[index].clear_dealloc();
    m_LocalToGlobalFileIndex[index].clear_dealloc();
    // For a stream that was not external the erase finds nothing.
    const QueltStr name = PathIDToPathNameInternal(index);
    MutexAutoLock externalLock(m_ExternalStreamsMutex);
    m_ExternalStreams.erase(name);
}

void PersistentManager::UnloadStream(const QueltStr& path, bool forgetDestroyedObjects)
{
    LockScope lock(*this);
    const int index = InsertPathNameInternal(path, false);
    if (index != -1)
        UnloadStreamInternal(index, forgetDestroyedObjects);
}

void PersistentManager::UnloadUnusedSerializedFiles()
{
    LockScope lock(*this);
    int unloaded = 0;
    int kept = 0;
    for (size_t i = 0; i < m_Streams.size(); ++i)
    {
        const StreamEntry& entry = m_Streams[i];
        if (entry.file == nullptr)
            continue;
        // Files of destroyed objects stay, so the objects are not produced again.
        if (entry.file->IsExternal() || (entry.destroyedObjects != nullptr && !entry.destroyedObjects->empty()))
        {
            ++kept;
            continue;
        }
        // Passing true loses nothing, because the list of destroyed objects is null or empty at
        // this point.
        UnloadStreamInternal(int(i), true);
        ++unloaded;
    }
    printf_console("Unloading %d Unused Serialized files (Serialized files now loaded: %d)\n", unloaded, kept);
}

void PersistentManager::DetachObjectFromFile(int instanceID, bool markDestroyedInFile)
{
    Object* object = Object::IDToPointerThreadSafe(instanceID);
    // A loaded object that is not persistent has nothing to detach. An object that is not loaded
    // goes on, so its mapping can still be removed.
    if (object != nullptr && !object->IsPersistent())
        return;
    LockScope lock(*this);
    if (markDestroyedInFile)
    {
        SerializedObjectIdentifier identifier;
        // Has to come before the Remove below, which drops the mapping that supplies the file and
        // local identifier.
        if (m_Remapper->InstanceIDToSerializedObjectIdentifier(instanceID, identifier))
        {
            // This may open the file just to record the object. If it does not open, nothing is
            // recorded and the mapping is still removed.
            StreamEntry& entry = GetStreamLocked(identifier.serializedFileIndex);
            if (entry.file != nullptr)
            {
                if (entry.destroyedObjects == nullptr)
                    entry.destroyedObjects = QUELT_NEW(dynamic_array<int64_t>, kMemSerialization)(kMemSerialization);
                entry.destroyedObjects->push_back(identifier.localIdentifierInFile);
            }
        }
    }
    m_Remapper->Remove(instanceID);
    if (object != nullptr)
        object->SetIsPersistent(false);
}

bool PersistentManager::RemoveStreamFromRemapper(const QueltStr& path)
{
    LockScope lock(*this);
    const int index = InsertPathNameInternal(path, false);
    if (index == -1)
        return false;
    std::vector<int32_t> removed;
    m_Remapper->RemoveCompleteSerializedFileIndex(index, removed);
    // True means that the path was registered, even if no instance ID was mapped to it.
    return true;
}

// ---------------------------------------------------------------------------
// Errors

QueltStr PersistentManager::GetLoadErrorMessage(const QueltStr& path)
{
    LockScope lock(*this);
    const int index = InsertPathNameInternal(path, true);
    if (index == -1)
        return QueltStr();
    // Opens the stream if it is closed, so the message reflects a fresh attempt. Success, a
    // missing file and other error codes all give an empty string.
    const int loadError = GetStreamLocked(index).loadError;
    if (loadError == kSerializedFileReadInvalid)
        return Format("Unknown error occurred while loading '%s'.", path.c_str());
    if (loadError == kSerializedFileReadNewer)
        return Format("Failed to load '%s' because its serialized file version is higher than what this version of "
                      "Quelt supports.",
                      path.c_str());
    return QueltStr();
}

// ---------------------------------------------------------------------------
// PlayerPersistentManager

PlayerPersistentManager::PlayerPersistentManager() {}

PlayerPersistentManager::~PlayerPersistentManager() {}

// Finds the index of a path without regard to ASCII case, or registers it when create is set;
// otherwise an unknown path gives -1. After "Data/A" is registered, "data/a" finds the same index,
// while the stored name keeps the spelling "Data/A".
int PlayerPersistentManager::InsertPathNameInternal(const QueltStr& path, bool create)
{
    QueltStr lower = ToLowerAsciiCopy(path);
    auto it = m_PathToIndex.find(lower);
    if (it != m_PathToIndex.end())
        return it->second;
    if (!create)
        return -1;
    // The index is the position the name is about to take. AddStream appends one slot as well,
    // which keeps names and streams in line as long as both grow only here.
    const int index = int(m_PathNames.size());
    m_PathToIndex.emplace(std::move(lower), index);
    m_PathNames.push_back(path);
    AddStream();
    return index;
}

// The path name alone decides: two identifiers with the same path but different GUIDs share one
// index.
int PlayerPersistentManager::InsertFileIdentifierInternal(const FileIdentifier& identifier, bool create)
{
    return InsertPathNameInternal(identifier.pathName, create);
}

QueltStr PlayerPersistentManager::PathIDToPathNameInternal(int index)
{
    // Indexes out of range, -1 included, give an empty name.
    if (index < 0 || index >= int(m_PathNames.size()))
        return QueltStr();
    return m_PathNames[index];
}

FileIdentifier PlayerPersistentManager::PathIDToFileIdentifierInternal(int index)
{
    // Just the path is filled in; the other fields keep their defaults, since registration stores
    // nothing else from the identifier.
    FileIdentifier identifier;
    identifier.pathName = PathIDToPathNameInternal(index);
    return identifier;
}
