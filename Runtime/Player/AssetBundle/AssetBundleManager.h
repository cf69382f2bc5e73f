#pragma once
// AssetBundleManager: the process-wide registry of loaded bundles: bundle
// name to bundle, scene name to scene bundle, and the order in which a set of
// objects is read (scripts first, then by file index and local identifier).
// Does not own the bundles. Registration, unregistration and the scene lookup
// run on the main thread; SortObjectsForLoading also runs on the loading
// thread while bundles register, so every public call takes the names lock.

#include "Runtime/Core/Allocator/STLAllocator.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Utilities/QueltStr.h"
#include "Runtime/Core/Utilities/RefCountedString.h"

#include <cstddef>
#include <map>
#include <set>
#include <vector>

class AssetBundle;

class AssetBundleManager
{
public:
    struct NameEntry
    {
        RefCountedString name;
        AssetBundle* bundle = nullptr;
    };
    typedef std::vector<NameEntry, stl_allocator<NameEntry, kMemResource>> NameList;
    typedef std::map<QueltStr, AssetBundle*, std::less<QueltStr>,
                     stl_allocator<std::pair<const QueltStr, AssetBundle*>, kMemResource>>
        SceneMap;

    AssetBundleManager() = default;
    ~AssetBundleManager();
    AssetBundleManager(const AssetBundleManager&) = delete;
    AssetBundleManager& operator=(const AssetBundleManager&) = delete;

    // A later bundle of the same name replaces the earlier one; a scene name
    // that another bundle holds stays with it (and is warned about).
    void RegisterAssetBundle(AssetBundle& bundle);
    // Removes only the entries (name and scenes) that point to this bundle.
    void UnregisterAssetBundle(AssetBundle& bundle);

    // The bundle slot of the name, inserted empty at its sorted place.
    AssetBundle*& FindOrInsertName(const char* name);
    bool RemoveName(const char* name);
    // Null when no loaded bundle carries the name.
    AssetBundle* FindBundleByName(const char* name) const;

    // Empty when no loaded scene bundle holds the scene (exact name).
    QueltStr GetScenePathInBundle(const QueltStr& sceneName) const;

    // Reorders ids for reading; with dependency names the objects that
    // dependency bundles list with each id come along (the list may grow,
    // each id once). Loading thread or main thread.
    void SortObjectsForLoading(const QueltStr* dependencyNames, size_t dependencyCount, dynamic_array<int>& ids,
                               bool scriptsOnly) const;
    void SortObjectsForLoading(const std::vector<QueltStr>& dependencyNames, dynamic_array<int>& ids,
                               bool scriptsOnly) const
    {
        SortObjectsForLoading(dependencyNames.data(), dependencyNames.size(), ids, scriptsOnly);
    }

    const NameList& GetNameList() const { return m_Names; }
    const SceneMap& GetSceneMap() const { return m_Scenes; }

private:
    NameList::iterator LowerBound(const char* name);
    NameList::const_iterator LowerBound(const char* name) const;
    void CollectDependencyObjects(const std::vector<const char*>& names, const dynamic_array<int>& ids,
                                  std::set<int>& collected) const;

    NameList m_Names;
    SceneMap m_Scenes;
    mutable Mutex m_NamesLock;
};

// The process's manager: made by the start-up registry (order 1), or on the
// first call before that.
AssetBundleManager& GetAssetBundleManager();
