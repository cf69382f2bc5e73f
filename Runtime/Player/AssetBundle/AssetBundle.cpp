/*
 * Maps asset paths to objects and loads them together with what they need. The container is a
 * multimap from path to an asset reference plus a range in one shared preload table. Lookups
 * normalize the query and return a range of entries; the load methods bring in each entry's
 * preload range and then dereference the asset. Type checks go through scripting hooks that have
 * to be set first. The transfer functions at the end read and write this state, turning the oldest
 * layout into the current one.
 */
#include "Runtime/Player/AssetBundle/AssetBundle.h"

#include "Runtime/Core/Utilities/PathUtilities.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Player/AssetBundle/AssetBundleManager.h"
#include "Runtime/Serialization/LoadOperations.h"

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

AssetBundleScriptingHooks gAssetBundleScriptingHooks;
} // namespace

void SetAssetBundleScriptingHooks(const AssetBundleScriptingHooks& hooks)
{
    gAssetBundleScriptingHooks = hooks;
}
const AssetBundleScriptingHooks& GetAssetBundleScriptingHooks()
{
    return gAssetBundleScriptingHooks;
}

// A new bundle starts with compatibility 1; reading one first resets it to 0, so only loaded data
// can raise it again.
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

// A query with a slash must equal a full key, extension included. A bare "foo" takes the first key
// in sorted order whose file name matches, say "assets/a/foo.png", and returns all entries under
// that key but none from "assets/b/foo.png". No match gives an empty range.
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

// The result tells whether the object is in the container, not whether ids were added: an entry
// with an empty range still counts. An object listed under several names adds the range of each,
// so ids may repeat.
bool AssetBundle::AppendPreloadObjects(int instanceID, dynamic_array<int>& out) const
{
    bool matched = false;
    for (const auto& entry : m_Container)
    {
        if (entry.second.asset.GetInstanceID() != instanceID)
            continue;
        matched = true;
        AppendPreloadRange(entry.second, out);
    }
    return matched;
}

void AssetBundle::AppendPreloadRange(const AssetInfo& info, dynamic_array<int>& out) const
{
    // 64-bit sums: a crafted index and size can not wrap into the table.
    const int64_t tableSize = int64_t(m_PreloadTable.size());
    // Clamping keeps the part of the range that lies inside the table. Index -2 with size 5 ends
    // at 3 and so gives entries 0 to 2; a range wholly outside, or one with a negative size, gives
    // none.
    const int64_t begin = std::max<int64_t>(info.preloadIndex, 0);
    const int64_t end = std::min<int64_t>(int64_t(info.preloadIndex) + int64_t(info.preloadSize), tableSize);
    for (int64_t i = begin; i < end; ++i)
        out.push_back(m_PreloadTable[size_t(i)].GetInstanceID());
}

void AssetBundle::LoadPreloadRange(const AssetInfo& info, bool scriptsOnly) const
{
    dynamic_array<int> ids(kMemTempAlloc);
    AppendPreloadRange(info, ids);
    if (ids.empty())
        return;
    std::vector<QueltStr> dependencies;
    dependencies.reserve(m_Dependencies.size());
    // A dependency without text is passed as an empty string, since a string can not be built from
    // a null pointer.
    for (const RefCountedString& name : m_Dependencies)
        dependencies.push_back(QueltStr(name.c_str() ? name.c_str() : ""));
    GetAssetBundleManager().SortObjectsForLoading(dependencies, ids, scriptsOnly);
    // The returned objects are dropped; the calls are made for their effect of bringing the
    // objects in.
    for (size_t i = 0; i < ids.size(); ++i)
        PPtrBase::Dereference(ids[i]);
}

// Loads in two passes. The scripts of an entry come first, so that the asset's class can be
// tested; the full preload range follows only for assets of the wanted type. Entries that fail the
// test therefore never cause their full range to be loaded from here. Nothing is added while a
// needed hook is unset or the type has no class.
void AssetBundle::CollectAssetsOfType(range entries, MonoObject* type, dynamic_array<Object*>& out,
                                      bool firstOnly) const
{
    const AssetBundleScriptingHooks& hooks = gAssetBundleScriptingHooks;
    if (hooks.classFromSystemType == nullptr || hooks.wrapperClassOf == nullptr || hooks.isSubclassOf == nullptr)
        return;
    MonoClass* wanted = hooks.classFromSystemType(type);
    if (wanted == nullptr)
        return;
    for (const_iterator it = entries.first; it != entries.second; ++it)
    {
        const AssetInfo& info = it->second;
        LoadPreloadRange(info, true);
        // An asset that can not be resolved is skipped, and the remaining entries are still tried.
        Object* object = PPtrBase::Dereference(info.asset.GetInstanceID());
        if (object == nullptr)
            continue;
        MonoClass* klass = hooks.wrapperClassOf(*object);
        if (klass == nullptr || !hooks.isSubclassOf(klass, wanted))
            continue;
        LoadPreloadRange(info, false);
        out.push_back(object);
        if (firstOnly)
            return;
    }
}

// Gives the first entry of the wanted type, or null. Unlike the two methods below, an empty name
// is not widened to the whole container here.
Object* AssetBundle::LoadAssetByName(const QueltStr& name, MonoObject* type) const
{
    dynamic_array<Object*> found(kMemTempAlloc);
    CollectAssetsOfType(FindAssetsByPath(name), type, found, true);
    return found.empty() ? nullptr : found[0];
}

void AssetBundle::LoadAssetsWithSubAssets(const QueltStr& name, MonoObject* type, dynamic_array<Object*>& out) const
{
    CollectAssetsOfType(name.empty() ? GetAllContainerEntries() : FindAssetsByPath(name), type, out, false);
}

// Queues a load for the named entries, or for the whole container when the name is empty. No type
// filter is applied, so every matching entry is included.
AssetLoadOperation* AssetBundle::CreateAssetLoadOperation(const QueltStr& name) const
{
    const range entries = name.empty() ? GetAllContainerEntries() : FindAssetsByPath(name);
    dynamic_array<int> ids(kMemTempAlloc);
    for (const_iterator it = entries.first; it != entries.second; ++it)
    {
        AppendPreloadRange(it->second, ids);
        // The asset follows its own preload range, so what it depends on comes earlier in the
        // list.
        ids.push_back(it->second.asset.GetInstanceID());
    }
    // Objects already in memory need no read.
    dynamic_array<int> missing(kMemTempAlloc);
    // Zero ids are null references and are left out. Duplicates are not removed: an object shared
    // by two preload ranges is listed twice if it is not in memory.
    for (int id : ids)
        if (id != 0 && Object::IDToPointer(id) == nullptr)
            missing.push_back(id);
    return AssetLoadOperation::CreateAndQueue(missing.data(), missing.size());
}

// Returns 0 without a main asset. If the object is already in memory its preload range is not
// loaded again; otherwise the full range is loaded before the id is returned.
int AssetBundle::GetMainAssetInstanceID() const
{
    if (!HasMainAsset())
        return 0;
    const int id = m_MainAsset.asset.GetInstanceID();
    if (Object::IDToPointer(id) != nullptr)
        return id;
    LoadPreloadRange(m_MainAsset, false);
    return id;
}

Object* AssetBundle::GetMainAsset() const
{
    // The scripts pass has to come before the call below, which may load the full range.
    LoadPreloadRange(m_MainAsset, true);
    return PPtrBase::Dereference(GetMainAssetInstanceID());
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

// The counterpart of GetAllAssetNames: exactly one of the two adds names for a given bundle,
// depending on the streamed scene flag.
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
    // The folder goes first, then the extension: "levels/intro.scene" gives "intro".
    for (const auto& entry : m_Container)
        out.push_back(RemoveExtension(GetLastPathPart(entry.first)));
}

// Shared by reading and writing, so the order of these lines is the stored order. Moving, adding
// or removing one changes the layout and needs a new version number together with a matching
// branch in TransferTolerant.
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
    // The current layout's number; TransferTolerant tests stored data for the older versions 1 and
    // 2.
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
    // Neither version 1 nor version 2 data sets this field below, so both end up with 0.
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
            // The container is a multimap, so names that occur more than once in the old data keep
            // all their entries.
            m_Container.insert(AssetMap::value_type(entry.first, info));
        }
        m_MainAsset = AssetInfo();
        m_MainAsset.asset = oldMainAsset;
        // The first layout holds nothing beyond these two fields, so the reads below must not run
        // for it.
        return;
    }
    TRANSFER(m_PreloadTable);
    TRANSFER(m_Container);
    TRANSFER(m_MainAsset);
    // Version 2 has the preload table but no compatibility stamp.
    if (!transfer.IsOldVersion(2))
        TRANSFER(m_RuntimeCompatibility);
    TRANSFER(m_AssetBundleName);
    TRANSFER(m_Dependencies);
    TRANSFER(m_IsStreamedSceneAssetBundle);
    transfer.Align();
}

// Each overload passes on its concrete transfer type, which is what lets Transfer pick its branch
// at compile time: tolerant for SafeBinaryRead, references only for RemapPPtrTransfer, the current
// layout for the others. A new transfer type needs its own overload here.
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
