#pragma once
// AssetBundleManifest: the asset that tells a game which bundles exist, which
// have variants, the content hash of each and which bundles each depends on.
// Owns its three index-keyed tables (kept in stored order; lookups by index
// rely on ascending indices). Filled by the transfer on the loading thread,
// queried on the main thread; no lock.

#include "Runtime/Core/Allocator/STLAllocator.h"
#include "Runtime/Core/Utilities/Hash128.h"
#include "Runtime/Core/Utilities/QueltStr.h"
#include "Runtime/Core/Utilities/RefCountedString.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Player/Hash128SerializeTraits.h"
#include "Runtime/Serialization/Transfer/TransferMacros.h"

#include <cstdint>
#include <utility>
#include <vector>

struct AssetBundleInfo
{
    typedef std::vector<int32_t, stl_allocator<int32_t, kMemResource>> IndexSet;

    Hash128 AssetBundleHash;
    IndexSet AssetBundleDependencies;

    static const char* GetTypeString() { return "AssetBundleInfo"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TRANSFER(AssetBundleHash);
        transfer.TransferWithTypeString(AssetBundleDependencies, "AssetBundleDependencies", "set");
    }
};

class AssetBundleManifest : public NamedObject
{
    QUELT_DECLARE_OBJECT_CLASS(AssetBundleManifest, NamedObject, ClassID(AssetBundleManifest), "AssetBundleManifest")
public:
    typedef std::vector<QueltStr> NameList;
    typedef std::pair<int32_t, AssetBundleInfo> InfoEntry;
    typedef std::pair<int32_t, RefCountedString> NameEntry;
    typedef std::vector<InfoEntry, stl_allocator<InfoEntry, kMemResource>> InfoMap;
    typedef std::vector<NameEntry, stl_allocator<NameEntry, kMemResource>> NameMap;
    typedef AssetBundleInfo::IndexSet IndexSet;

    AssetBundleManifest(MemLabelIdentifier label, ObjectCreationMode mode);
    ~AssetBundleManifest() override;

    void GetAllAssetBundles(NameList& out) const;
    void GetAllAssetBundlesWithVariant(NameList& out) const;
    // Logs a warning and answers the zero hash for a name it does not hold.
    Hash128 GetAssetBundleHash(const QueltStr& name) const;
    void GetDirectDependencies(const QueltStr& name, NameList& out) const;
    void GetAllDependencies(const QueltStr& name, NameList& out) const;
    // ASCII capitals and backslashes of the asked name are normalised; the
    // stored names are compared as they are. -1 when none matches.
    int32_t GetAssetBundleIndex(const QueltStr& name) const;

    // The stored tables, in stored order.
    const InfoMap& GetAssetBundleInfos() const { return m_AssetBundleInfos; }
    const NameMap& GetAssetBundleNames() const { return m_AssetBundleNames; }
    const IndexSet& GetAssetBundlesWithVariant() const { return m_AssetBundlesWithVariant; }
    // For builders: entries must be added in ascending index order.
    void AddAssetBundle(int32_t index, const char* name, const Hash128& hash, const IndexSet& dependencies);
    void AddAssetBundleWithVariant(int32_t index) { m_AssetBundlesWithVariant.push_back(index); }

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

private:
    const AssetBundleInfo* FindInfo(int32_t index) const;
    QueltStr GetNameOfIndex(int32_t index) const;

    InfoMap m_AssetBundleInfos;
    NameMap m_AssetBundleNames;
    IndexSet m_AssetBundlesWithVariant;
};

template <class TransferFunction> void AssetBundleManifest::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.TransferWithTypeString(m_AssetBundleNames, "AssetBundleNames", "map");
    transfer.TransferWithTypeString(m_AssetBundlesWithVariant, "AssetBundlesWithVariant", "set");
    transfer.TransferWithTypeString(m_AssetBundleInfos, "AssetBundleInfos", "map");
}
