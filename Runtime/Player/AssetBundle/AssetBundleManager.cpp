/*
 * Keeps a sorted vector of bundle names and a map of scene names, both pointing at bundles, and
 * puts object ids into reading order. Name lookups share one binary search followed by an equality
 * test, so an insert has to keep the byte order. Registration fills both tables, and
 * unregistration takes out the entries that still point to the given bundle. Sorting can first
 * widen the id list by following dependency names through the same name table. Static objects tie
 * the process-wide instance to start-up and clean-up and install the sort as a hook for the load
 * operations.
 */
#include "Runtime/Player/AssetBundle/AssetBundleManager.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/StaticInitCleanup.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Objects/ClassIDType.h"
#include "Runtime/Player/AssetBundle/AssetBundle.h"
#include "Runtime/Player/AssetBundle/AssetBundleFileNames.h"
#include "Runtime/Serialization/LoadOperationHooks.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Serialization/SerializedObjectIdentifier.h"
#include "Runtime/Storage/Archive/ArchiveStorageReader.h"

#include <algorithm>
#include <cstring>

namespace
{
AssetBundleManager* gAssetBundleManager = nullptr;

// Reached from the start-up registry and again from every GetAssetBundleManager call; the null
// test lets the first one create the manager and makes the rest do nothing.
void InitializeAssetBundleManager(void*)
{
    if (gAssetBundleManager == nullptr)
        gAssetBundleManager = QUELT_NEW(AssetBundleManager, kMemResource)();
}

void CleanupAssetBundleManager(void*)
{
    if (gAssetBundleManager != nullptr)
        QUELT_DELETE(gAssetBundleManager, kMemResource);
    // Cleared so that a later GetAssetBundleManager call builds a new, empty manager instead of
    // returning the deleted one.
    gAssetBundleManager = nullptr;
}

StaticInitCleanupRegistrar gAssetBundleManagerRegistrar(&InitializeAssetBundleManager, &CleanupAssetBundleManager, 1);

// The load ordering the scene loads ask for through the load operations.
void SortObjectsForLoadingHook(const QueltStr* names, size_t count, dynamic_array<int>& ids, bool scriptsOnly)
{
    GetAssetBundleManager().SortObjectsForLoading(names, count, ids, scriptsOnly);
}

// Installs the hook during static initialization. The manager need not exist yet, because the hook
// looks it up when it is called.
struct SortHookInstaller
{
    SortHookInstaller() { LoadOperationHooks::SetSortObjectsForLoading(&SortObjectsForLoadingHook); }
};
SortHookInstaller gSortHookInstaller;

// An entry's text may be null, which strcmp must not be given, so null counts as the empty text.
const char* TextOf(const RefCountedString& s)
{
    return s.c_str() ? s.c_str() : "";
}

// Zero-terminated texts, unsigned bytes.
bool NameLess(const AssetBundleManager::NameEntry& entry, const char* name)
{
    return std::strcmp(TextOf(entry.name), name) < 0;
}

struct SortRecord
{
    int instanceID;
    int serializedFileIndex;
    int64_t localIdentifierInFile;
    int scriptKey; // -1 for scripts, so that they come first

    // Example: a script in file 3 sorts before a non-script in file 0, because -1 < 0 is decided
    // first. Among non-scripts, file 0 with identifier 50 comes before file 1 with identifier 2.
    bool operator<(const SortRecord& o) const
    {
        if (scriptKey != o.scriptKey)
            return scriptKey < o.scriptKey;
        if (serializedFileIndex != o.serializedFileIndex)
            return serializedFileIndex < o.serializedFileIndex;
        return localIdentifierInFile < o.localIdentifierInFile;
    }
};

bool IsScript(PersistentManager& manager, int instanceID)
{
    return manager.GetSerializedClassID(instanceID) == ClassID(MonoScript);
}

// An object without a serialized identifier keeps file index 0 and identifier 0. Several such
// objects compare as equal, so their order among themselves is not fixed by the keys.
SortRecord MakeRecord(PersistentManager& manager, int instanceID, bool isScript)
{
    SortRecord record = {instanceID, 0, 0, isScript ? -1 : 0};
    SerializedObjectIdentifier identifier;
    if (manager.InstanceIDToSerializedObjectIdentifier(instanceID, identifier))
    {
        record.serializedFileIndex = identifier.serializedFileIndex;
        record.localIdentifierInFile = identifier.localIdentifierInFile;
    }
    return record;
}
} // namespace

AssetBundleManager& GetAssetBundleManager()
{
    InitializeAssetBundleManager(nullptr);
    return *gAssetBundleManager;
}

AssetBundleManager::~AssetBundleManager() = default;

// Call with m_NamesLock held. The result may be the end, or the next larger name when the wanted
// one is absent, so callers test both before they use it.
AssetBundleManager::NameList::iterator AssetBundleManager::LowerBound(const char* name)
{
    return std::lower_bound(m_Names.begin(), m_Names.end(), name, NameLess);
}

AssetBundleManager::NameList::const_iterator AssetBundleManager::LowerBound(const char* name) const
{
    return std::lower_bound(m_Names.begin(), m_Names.end(), name, NameLess);
}

// The returned reference points into the vector's storage: the next insert or erase can move the
// slot, so write to it at once.
AssetBundle*& AssetBundleManager::FindOrInsertName(const char* name)
{
    MutexAutoLock lock(m_NamesLock);
    NameList::iterator it = LowerBound(name);
    if (it == m_Names.end() || std::strcmp(TextOf(it->name), name) != 0)
    {
        NameEntry entry;
        entry.name.SetText(name);
        it = m_Names.insert(it, entry);
    }
    return it->bundle;
}

// Goes by the name alone, whichever bundle the entry points to; UnregisterAssetBundle also
// compares the bundle.
bool AssetBundleManager::RemoveName(const char* name)
{
    MutexAutoLock lock(m_NamesLock);
    NameList::iterator it = LowerBound(name);
    if (it == m_Names.end() || std::strcmp(TextOf(it->name), name) != 0)
        return false;
    m_Names.erase(it);
    return true;
}

AssetBundle* AssetBundleManager::FindBundleByName(const char* name) const
{
    MutexAutoLock lock(m_NamesLock);
    NameList::const_iterator it = LowerBound(name);
    if (it == m_Names.end() || std::strcmp(TextOf(it->name), name) != 0)
        return nullptr;
    return it->bundle;
}

void AssetBundleManager::RegisterAssetBundle(AssetBundle& bundle)
{
    // FindOrInsertName takes the same lock again on this thread, so the mutex has to be recursive.
    MutexAutoLock lock(m_NamesLock);
    const char* name = bundle.GetAssetBundleNameText();
    if (name[0] != '\0')
        FindOrInsertName(name) = &bundle;

    AssetBundle::NameList scenes;
    bundle.GetSceneNames(scenes);
    for (const QueltStr& scene : scenes)
    {
        // insert leaves an existing entry untouched and returns false in second, which is how the
        // first holder keeps the scene.
        if (!m_Scenes.insert(SceneMap::value_type(scene, &bundle)).second)
            WarningString(Format("Level '%s' is already registered with another AssetBundle", scene.c_str()).c_str());
    }
}

void AssetBundleManager::UnregisterAssetBundle(AssetBundle& bundle)
{
    // Entries are found through the bundle's present name and scenes, so these must still be what
    // they were at registration; an entry under an older name would stay behind and point to this
    // bundle.
    MutexAutoLock lock(m_NamesLock);
    // Only this bundle's entries go: a bundle that never got registered (one
    // refused by the compatibility check) must not drop a live bundle's name.
    const char* name = bundle.GetAssetBundleNameText();
    if (name[0] != '\0')
    {
        // Searches without inserting: FindOrInsertName would add an empty entry for a name that is
        // absent.
        NameList::iterator it = LowerBound(name);
        if (it != m_Names.end() && std::strcmp(TextOf(it->name), name) == 0 && it->bundle == &bundle)
            m_Names.erase(it);
    }

    AssetBundle::NameList scenes;
    bundle.GetSceneNames(scenes);
    for (const QueltStr& scene : scenes)
    {
        SceneMap::iterator it = m_Scenes.find(scene);
        if (it != m_Scenes.end() && it->second == &bundle)
            m_Scenes.erase(it);
    }
}

QueltStr AssetBundleManager::GetScenePathInBundle(const QueltStr& sceneName) const
{
    MutexAutoLock lock(m_NamesLock);
    SceneMap::const_iterator it = m_Scenes.find(sceneName);
    if (it == m_Scenes.end())
        return QueltStr();
    const ArchiveStorageReader* storage = it->second->GetArchiveStorage();
    // Node 0 is read below because its path decides the mount prefix, so the directory must be
    // ready and not empty. With BuildPlayer-Level1.sharedAssets as node 0, scene Level2 becomes
    // archive:/BuildPlayer-Level1/BuildPlayer-Level2.
    if (storage == nullptr || !storage->IsDirectoryReady() || storage->GetNodes().empty())
        return QueltStr();
    return GetBundleScenePath(storage->GetNodes()[0].path, sceneName);
}

void AssetBundleManager::CollectDependencyObjects(const std::vector<const char*>& names, const dynamic_array<int>& ids,
                                                  std::set<int>& collected) const
{
    dynamic_array<int> preload(kMemTempAlloc);
    for (int instanceID : ids)
    {
        // The set doubles as the visited mark: an id met before is not expanded again, which ends
        // the recursion when bundles depend on each other in a circle.
        if (!collected.insert(instanceID).second)
            continue;
        for (const char* name : names)
        {
            const AssetBundle* bundle = FindBundleByName(name);
            if (bundle == nullptr || !bundle->AppendPreloadObjects(instanceID, preload))
                continue;
            // The listed objects are looked up through the dependencies of the bundle that listed
            // them, not through the caller's names. The pointers borrow that bundle's strings.
            std::vector<const char*> deeper;
            for (const RefCountedString& dependency : bundle->GetDependencies())
                deeper.push_back(TextOf(dependency));
            CollectDependencyObjects(deeper, preload, collected);
            // AppendPreloadObjects adds to the list, so it is emptied before the next id. The
            // first bundle in name order that lists the id ends the search for it.
            preload.clear();
            break;
        }
    }
}

void AssetBundleManager::SortObjectsForLoading(const QueltStr* dependencyNames, size_t dependencyCount,
                                               dynamic_array<int>& ids, bool scriptsOnly) const
{
    MutexAutoLock lock(m_NamesLock);
    if (ids.empty())
        return;
    PersistentManager& manager = GetPlayerPersistentManager();
    dynamic_array<SortRecord> records(kMemTempAlloc);
    if (dependencyCount == 0)
    {
        records.reserve(ids.size());
        for (int instanceID : ids)
        {
            const bool script = IsScript(manager, instanceID);
            if (scriptsOnly && !script)
                continue;
            records.push_back(MakeRecord(manager, instanceID, script));
        }
    }
    else
    {
        std::vector<const char*> names;
        names.reserve(dependencyCount);
        for (size_t i = 0; i < dependencyCount; ++i)
            names.push_back(dependencyNames[i].c_str());
        // The set drops duplicates, while the branch without dependency names keeps an id as often
        // as it was listed.
        std::set<int> collected;
        CollectDependencyObjects(names, ids, collected);
        records.reserve(collected.size());
        for (int instanceID : collected)
        {
            const bool script = IsScript(manager, instanceID);
            if (scriptsOnly && !script)
                continue;
            records.push_back(MakeRecord(manager, instanceID, script));
        }
    }
    std::sort(records.begin(), records.end());
    // The list takes the number of records, which can be larger than before through dependencies,
    // or zero when only scripts are wanted and none is present.
    ids.resize_uninitialized(records.size());
    for (size_t i = 0; i < records.size(); ++i)
        ids[i] = records[i].instanceID;
}
