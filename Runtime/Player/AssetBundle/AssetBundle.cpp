#include "Runtime/Player/AssetBundle/AssetBundle.h"

#include "Runtime/Core/Utilities/PathUtilities.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

QUELT_REGISTER_CORE_CLASS(AssetBundle, nullptr, nullptr, nullptr);

namespace
{
// The hide flags every bundle object carries.
constexpr int kAssetBundleHideFlags = 61;

// Only "A" to "Z" are lowered; bytes of 128 and above stay as they are.
QueltStr NormalizeQuery(const QueltStr& path)
{
    QueltStr key(path);
    for (char& c : key)
    {
        if (c >= 'A' && c <= 'Z')
            c = char(c + 32);
        else if (c == '\\')
            c = '/';
    }
    return key;
}
} // namespace

AssetBundle::AssetBundle(MemLabelIdentifier label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_RuntimeCompatibility(1), m_PreloadTable(kMemDynamicArray), m_ArchiveStorage(nullptr),
      m_IsStreamedSceneAssetBundle(false)
{
    SetHideFlagsObjectOnly(kAssetBundleHideFlags);
}

// The archive storage is released by the bundle unloading, not here.
AssetBundle::~AssetBundle() = default;

void AssetBundle::AddDependency(const char* name)
{
    m_Dependencies.emplace_back();
    m_Dependencies.back().SetText(name);
}

AssetBundle::range AssetBundle::FindAssetsByPath(const QueltStr& path) const
{
    QueltStr key = NormalizeQuery(path);
    if (key.find('/') == QueltStr::npos)
    {
        // A bare file name: the first key whose last part matches names the
        // entries; without an extension in the query the keys' go too.
        const bool hasExtension = !GetPathExtension(key).empty();
        for (const auto& entry : m_Container)
        {
            const QueltStr candidate = GetLastPathPart(hasExtension ? entry.first : RemoveExtension(entry.first));
            if (candidate == key)
            {
                key = entry.first;
                break;
            }
        }
    }
    return m_Container.equal_range(key);
}

bool AssetBundle::Contains(const QueltStr& path) const
{
    const range found = FindAssetsByPath(path);
    return found.first != found.second;
}

bool AssetBundle::AppendPreloadObjects(int instanceID, dynamic_array<int>& out) const
{
    bool matched = false;
    const int64_t tableSize = int64_t(m_PreloadTable.size());
    for (const auto& entry : m_Container)
    {
        const AssetInfo& info = entry.second;
        if (info.asset.GetInstanceID() != instanceID)
            continue;
        matched = true;
        // The range comes from the file: only the part inside the table is used.
        const int64_t begin = std::max<int64_t>(info.preloadIndex, 0);
        const int64_t end = std::min<int64_t>(int64_t(info.preloadIndex) + int64_t(info.preloadSize), tableSize);
        for (int64_t i = begin; i < end; ++i)
            out.push_back(m_PreloadTable[size_t(i)].GetInstanceID());
    }
    return matched;
}

void AssetBundle::GetAllAssetNames(NameList& out) const
{
    if (m_IsStreamedSceneAssetBundle)
        return;
    for (const auto& entry : m_Container)
    {
        // Equal keys are neighbours in the multimap: each appears once.
        if (!out.empty() && out.back() == entry.first)
            continue;
        out.push_back(entry.first);
    }
}

void AssetBundle::GetAllScenePaths(NameList& out) const
{
    if (!m_IsStreamedSceneAssetBundle)
        return;
    for (const auto& entry : m_Container)
        out.push_back(entry.first);
}

void AssetBundle::GetSceneNames(NameList& out) const
{
    if (!m_IsStreamedSceneAssetBundle)
        return;
    for (const auto& entry : m_Container)
        out.push_back(RemoveExtension(GetLastPathPart(entry.first)));
}

template <class TransferFunction> void AssetBundle::TransferCurrentLayout(TransferFunction& transfer)
{
    TRANSFER(m_PreloadTable);
    TRANSFER(m_Container);
    TRANSFER(m_MainAsset);
    TRANSFER(m_RuntimeCompatibility);
    TRANSFER(m_AssetBundleName);
    TRANSFER(m_Dependencies);
    TRANSFER(m_IsStreamedSceneAssetBundle);
    transfer.Align();
}

template <class TransferFunction> void AssetBundle::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
    {
        TransferTolerant(transfer);
    }
    else if constexpr (std::is_same_v<TransferFunction, RemapPPtrTransfer>)
    {
        // Only references: names and dependencies are left alone.
        TRANSFER(m_PreloadTable);
        TRANSFER(m_Container);
        TRANSFER(m_MainAsset);
    }
    else
    {
        // Data without the stamp reads as incompatible.
        if (transfer.IsReading())
            m_RuntimeCompatibility = 0;
        TransferCurrentLayout(transfer);
    }
}

void AssetBundle::TransferTolerant(SafeBinaryRead& transfer)
{
    m_RuntimeCompatibility = 0;
    if (transfer.IsOldVersion(1))
    {
        // The first layout: names straight to objects, no preload ranges.
        typedef std::multimap<QueltStr, PPtr<Object>> OldContainer;
        OldContainer oldContainer;
        PPtr<Object> oldMainAsset;
        transfer.Transfer(oldContainer, "m_Container");
        transfer.Transfer(oldMainAsset, "m_MainAsset");
        m_Container.clear();
        for (const auto& entry : oldContainer)
        {
            AssetInfo info;
            info.asset = entry.second;
            m_Container.insert(AssetMap::value_type(entry.first, info));
        }
        m_MainAsset = AssetInfo();
        m_MainAsset.asset = oldMainAsset;
        return;
    }
    TRANSFER(m_PreloadTable);
    TRANSFER(m_Container);
    TRANSFER(m_MainAsset);
    if (!transfer.IsOldVersion(2))
        TRANSFER(m_RuntimeCompatibility);
    TRANSFER(m_AssetBundleName);
    TRANSFER(m_Dependencies);
    TRANSFER(m_IsStreamedSceneAssetBundle);
    transfer.Align();
}

void AssetBundle::VirtualRedirectTransfer(SafeBinaryRead& transfer)
{
    TransferObjectRoot(transfer, *this);
}
void AssetBundle::VirtualRedirectTransfer(StreamedBinaryRead<true>& transfer)
{
    TransferObjectRoot(transfer, *this);
}
void AssetBundle::VirtualRedirectTransfer(ProxyTransfer& transfer)
{
    TransferObjectRoot(transfer, *this);
}
void AssetBundle::VirtualRedirectTransfer(RemapPPtrTransfer& transfer)
{
    TransferObjectRoot(transfer, *this);
}
void AssetBundle::VirtualRedirectTransfer(StreamedBinaryRead<false>& transfer)
{
    TransferObjectRoot(transfer, *this);
}
void AssetBundle::VirtualRedirectTransfer(StreamedBinaryWrite<false>& transfer)
{
    TransferObjectRoot(transfer, *this);
}
