#pragma once
// ResourceManager: the global manager that lets a game load assets by path.
// It holds the table from path names to assets (several assets may share a
// path, kept in the order they were read) and the table of what each such
// asset must be loaded with. It has no behaviour beyond lookups; the loads
// by path and the asynchronous preload walk these tables. Owns both tables.
// Read once from "globalgamemanagers"; main thread only.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Utilities/QueltStr.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialization/Transfer/TransferMacros.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

// One asset and the assets that must be loaded with it, in stored order.
struct ResourceManager_Dependency
{
    PPtr<Object> m_Object;
    std::vector<PPtr<Object>> m_Dependencies;

    static const char* GetTypeString() { return "ResourceManager_Dependency"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Object, "m_Object");
        transfer.Transfer(m_Dependencies, "m_Dependencies");
    }
};

class ResourceManager : public GlobalGameManager
{
    QUELT_DECLARE_OBJECT_CLASS(ResourceManager, GlobalGameManager, ClassID(ResourceManager), "ResourceManager")
public:
    // Installs the load operations' resource lookup; called at engine start-up.
    static void InitializeClass();
    static void CleanupClass();
    // Keys compare as unsigned bytes, the shorter first on a common prefix;
    // equal keys keep the order in which they were inserted.
    typedef std::multimap<QueltStr, PPtr<Object>, std::less<QueltStr>,
                          stl_allocator<std::pair<const QueltStr, PPtr<Object>>, kMemResource>>
        Container;
    typedef Container::const_iterator const_iterator;
    typedef std::pair<const_iterator, const_iterator> range;
    typedef std::vector<ResourceManager_Dependency> DependencyList;

    ResourceManager(MemLabelIdentifier label, ObjectCreationMode mode);
    ~ResourceManager() override;

    // The entries whose key equals the path with its ASCII capitals lowered
    // (no other byte changes), in stored order.
    range GetPathRange(const QueltStr& path) const;
    range GetAll() const { return range(m_Container.begin(), m_Container.end()); }

    // Appends the asset and, depth first, everything it depends on, each once;
    // an ID already in the list is not visited again, which cuts cycles.
    void CollectDependencies(int instanceID, dynamic_array<int>& list) const;
    // Loads what the asset depends on (not the asset itself): first only the
    // scripts among them, then all of them.
    void PreloadDependencies(int instanceID) const;

    // Null when the asset has no record.
    const ResourceManager_Dependency* FindDependencies(int instanceID) const;

    const Container& GetContainer() const { return m_Container; }
    const DependencyList& GetDependentAssets() const { return m_DependentAssets; }

    // For builders: the stored tables as a build makes them. The records are
    // sorted as after a read.
    void AddResource(const QueltStr& path, PPtr<Object> asset);
    void SetDependentAssets(const DependencyList& records);

    // The byte-swapping writer is not supported: it writes nothing.
    void VirtualRedirectTransfer(StreamedBinaryWrite<true>&) override {}
    void VirtualRedirectTransfer(SafeBinaryRead& transfer) override;
    void VirtualRedirectTransfer(StreamedBinaryRead<true>& transfer) override;
    void VirtualRedirectTransfer(ProxyTransfer& transfer) override;
    void VirtualRedirectTransfer(RemapPPtrTransfer& transfer) override;
    void VirtualRedirectTransfer(StreamedBinaryRead<false>& transfer) override;
    void VirtualRedirectTransfer(StreamedBinaryWrite<false>& transfer) override;

    template <class TransferFunction> void Transfer(TransferFunction& transfer);

private:
    void SortDependentAssets();
    void RebuildPathIndex();
    void PreloadDependenciesRecursive(int instanceID, std::vector<int>& visited, bool scriptsOnly) const;

    Container m_Container;
    // The first entry of each path, keyed by the entry's own key text: a load
    // hashes its path once instead of comparing it down the tree. Rebuilt
    // after every read; entries are only ever appended otherwise.
    typedef std::unordered_map<std::string_view, const_iterator, std::hash<std::string_view>,
                               std::equal_to<std::string_view>,
                               stl_allocator<std::pair<const std::string_view, const_iterator>, kMemResource>>
        PathIndex;
    PathIndex m_FirstOfPath;
    // Ascending by the instance ID of m_Object after every read.
    DependencyList m_DependentAssets;
};

template <class TransferFunction> void ResourceManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Container, "m_Container");
    if (transfer.IsReading())
        RebuildPathIndex();
    transfer.Transfer(m_DependentAssets, "m_DependentAssets");
    // Lookups search the records by instance ID, which the read just gave;
    // a remap that wrote new IDs back needs the order again too.
    if (transfer.IsReading() || transfer.IsReadingPPtr())
        SortDependentAssets();
}

// The manager of context slot 12; null when none is installed.
ResourceManager* GetResourceManager();

// Whether the object is a script (class 115 exactly; derived classes do not
// count): its class when loaded, else the class its file records.
bool IsMonoScriptInstance(int instanceID);

// The load operations' resource lookup: for every entry whose key equals the
// (already lowered) path, or every entry when it is empty, its dependencies
// as CollectDependencies gives them. Nothing without a manager.
void CollectResourcesForLoading(const QueltStr& lowerCasePath, dynamic_array<int>& instanceIDs);
