#pragma once
// AssetBundle: the engine object that describes one loaded bundle: its named
// assets (the container), the objects read together with each asset (the
// preload table), its main asset, its bundle name, the names of the bundles
// it depends on, whether it holds scenes, and its compatibility stamp. Owns
// those tables; does not own the archive storage it is attached to (the
// bundle unloading releases it). Filled by the transfer (loading thread or
// main thread), then read-only; the lookups only read memory and may be
// called from any thread once the bundle is loaded.

#include "Runtime/Core/Allocator/STLAllocator.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Utilities/QueltStr.h"
#include "Runtime/Core/Utilities/RefCountedString.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/PPtrSerializeTraits.h"
#include "Runtime/Serialization/Transfer/SerializeTraits.h"
#include "Runtime/Serialization/Transfer/TransferMacros.h"

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

class ArchiveStorageReader;
class AssetLoadOperation;
typedef struct _MonoObject MonoObject;
typedef struct _MonoClass MonoClass;

// One asset of a bundle: its preload range in the bundle's preload table and
// the asset itself.
struct AssetInfo
{
    int32_t preloadIndex = 0;
    int32_t preloadSize = 0;
    PPtr<Object> asset;

    static const char* GetTypeString() { return "AssetInfo"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TRANSFER(preloadIndex);
        TRANSFER(preloadSize);
        TRANSFER(asset);
    }
};

// What the typed lookups ask of the scripting runtime, which installs them
// while it is loaded; without them no object matches a managed type.
struct AssetBundleScriptingHooks
{
    // The managed class a System.Type stands for, or null.
    MonoClass* (*classFromSystemType)(MonoObject* systemType) = nullptr;
    // The class of the object's managed wrapper (made on first request), or
    // null when it has none.
    MonoClass* (*wrapperClassOf)(Object& object) = nullptr;
    // Is or derives from (interfaces included).
    bool (*isSubclassOf)(MonoClass* klass, MonoClass* base) = nullptr;
};
void SetAssetBundleScriptingHooks(const AssetBundleScriptingHooks& hooks);
const AssetBundleScriptingHooks& GetAssetBundleScriptingHooks();

class AssetBundle : public NamedObject
{
    QUELT_DECLARE_OBJECT_CLASS(AssetBundle, NamedObject, ClassID(AssetBundle), "AssetBundle")
public:
    // Keys compare as unsigned bytes (the shorter first on a common prefix);
    // equal keys keep their insertion order.
    typedef std::multimap<QueltStr, AssetInfo, std::less<QueltStr>,
                          stl_allocator<std::pair<const QueltStr, AssetInfo>, kMemResource>>
        AssetMap;
    typedef AssetMap::const_iterator const_iterator;
    typedef std::pair<const_iterator, const_iterator> range;
    typedef dynamic_array<PPtr<Object>> PreloadTable;
    typedef std::vector<RefCountedString, stl_allocator<RefCountedString, kMemResource>> DependencyList;
    typedef std::vector<QueltStr> NameList;

    AssetBundle(MemLabelIdentifier label, ObjectCreationMode mode);
    ~AssetBundle() override;

    bool ShouldIgnoreInGarbageDependencyTracking() override { return true; }

    // ---- Lookups (memory only) ----
    // ASCII capitals are lowered and backslashes become "/"; a path without
    // "/" is a bare file name matched against the keys' last parts.
    range FindAssetsByPath(const QueltStr& path) const;
    range GetAllContainerEntries() const { return range(m_Container.begin(), m_Container.end()); }
    bool Contains(const QueltStr& path) const;
    // Appends the preload objects of every entry whose asset is instanceID.
    bool AppendPreloadObjects(int instanceID, dynamic_array<int>& out) const;
    // Appends the IDs of the entry's preload range, only the part of it that
    // lies inside the table (the range comes from the file).
    void AppendPreloadRange(const AssetInfo& info, dynamic_array<int>& out) const;

    // ---- Asset loads (main thread; they read objects on demand) ----
    // Reads the entry's preload objects in load order (only the scripts).
    void LoadPreloadRange(const AssetInfo& info, bool scriptsOnly) const;
    // The entries' assets whose managed class is or derives from type's, in
    // container order, each with its preload objects read first.
    void CollectAssetsOfType(range entries, MonoObject* type, dynamic_array<Object*>& out, bool firstOnly) const;
    // Null when no entry of the name has an asset of the type.
    Object* LoadAssetByName(const QueltStr& name, MonoObject* type) const;
    // An empty name stands for the whole container.
    void LoadAssetsWithSubAssets(const QueltStr& name, MonoObject* type, dynamic_array<Object*>& out) const;
    // Queues the background read of every entry of the name (the whole
    // container for an empty name) with its preload objects; the typed pick
    // is made when the script asks for the result. Nothing to read completes
    // at once. The caller gets the creating reference.
    AssetLoadOperation* CreateAssetLoadOperation(const QueltStr& name) const;
    // Null without main asset or when it can not be read; no type check.
    Object* GetMainAsset() const;
    // 0 without main asset; its preload objects are read first when it is
    // not loaded yet.
    int GetMainAssetInstanceID() const;
    // Distinct keys in container order; nothing for a scene bundle.
    void GetAllAssetNames(NameList& out) const;
    // Every key (equal keys repeated) of a scene bundle; nothing otherwise.
    void GetAllScenePaths(NameList& out) const;
    // The keys of a scene bundle without folder and extension.
    void GetSceneNames(NameList& out) const;

    // ---- Members ----
    uint32_t GetRuntimeCompatibility() const { return m_RuntimeCompatibility; }
    void SetRuntimeCompatibility(uint32_t value) { m_RuntimeCompatibility = value; }
    const AssetInfo& GetMainAssetInfo() const { return m_MainAsset; }
    // A preload size of 0 means the bundle has no main asset.
    bool HasMainAsset() const { return m_MainAsset.preloadSize != 0; }
    void SetMainAsset(const AssetInfo& info) { m_MainAsset = info; }
    const PreloadTable& GetPreloadTable() const { return m_PreloadTable; }
    PreloadTable& GetPreloadTable() { return m_PreloadTable; }
    const AssetMap& GetContainer() const { return m_Container; }
    // Builders: keys are stored as given (expected lower case with "/").
    void AddContainerEntry(const QueltStr& key, const AssetInfo& info)
    {
        m_Container.insert(AssetMap::value_type(key, info));
    }
    const RefCountedString& GetAssetBundleName() const { return m_AssetBundleName; }
    const char* GetAssetBundleNameText() const { return m_AssetBundleName.c_str() ? m_AssetBundleName.c_str() : ""; }
    void SetAssetBundleName(const char* name) { m_AssetBundleName.SetText(name); }
    const DependencyList& GetDependencies() const { return m_Dependencies; }
    void AddDependency(const char* name);
    bool IsStreamedSceneAssetBundle() const { return m_IsStreamedSceneAssetBundle; }
    void SetIsStreamedSceneAssetBundle(bool value) { m_IsStreamedSceneAssetBundle = value; }

    // Not stored: attached by the loader, released by the unloading.
    ArchiveStorageReader* GetArchiveStorage() const { return m_ArchiveStorage; }
    void SetArchiveStorage(ArchiveStorageReader* storage) { m_ArchiveStorage = storage; }
    const QueltStr& GetTemporaryFolder() const { return m_TemporaryFolder; }
    void SetTemporaryFolder(const QueltStr& folder) { m_TemporaryFolder = folder; }

    // Streamed, type-tree and remap kinds; the tolerant reader has its own
    // (older layouts) in the .cpp. The byte-swapping writer is not supported.
    void VirtualRedirectTransfer(StreamedBinaryWrite<true>&) override {}
    void VirtualRedirectTransfer(SafeBinaryRead& transfer) override;
    void VirtualRedirectTransfer(StreamedBinaryRead<true>& transfer) override;
    void VirtualRedirectTransfer(ProxyTransfer& transfer) override;
    void VirtualRedirectTransfer(RemapPPtrTransfer& transfer) override;
    void VirtualRedirectTransfer(StreamedBinaryRead<false>& transfer) override;
    void VirtualRedirectTransfer(StreamedBinaryWrite<false>& transfer) override;

    template <class TransferFunction> void Transfer(TransferFunction& transfer);

private:
    template <class TransferFunction> void TransferCurrentLayout(TransferFunction& transfer);
    void TransferTolerant(SafeBinaryRead& transfer);

    uint32_t m_RuntimeCompatibility;
    AssetInfo m_MainAsset;
    PreloadTable m_PreloadTable;
    AssetMap m_Container;
    ArchiveStorageReader* m_ArchiveStorage;
    QueltStr m_TemporaryFolder;
    RefCountedString m_AssetBundleName;
    DependencyList m_Dependencies;
    bool m_IsStreamedSceneAssetBundle;
};
