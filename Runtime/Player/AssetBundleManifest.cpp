/*
 * Answers questions about asset bundles from three tables: names by bundle index, infos (hash and
 * direct dependencies) by bundle index, and a list of indices with variants. A query by name scans
 * the name table for the index, then finds the info by binary search and turns dependency indices
 * back into names the same way. Those searches need both keyed tables in ascending index order,
 * which nothing here sorts or checks. List queries clear the caller's list first and leave it in
 * byte order of the names.
 */
#include "Runtime/Player/AssetBundleManifest.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"

#include <algorithm>
#include <cstring>
#include <set>

QUELT_REGISTER_CORE_CLASS(AssetBundleManifest, nullptr, nullptr, nullptr);
QUELT_IMPLEMENT_OBJECT_SERIALIZE(AssetBundleManifest)

namespace
{
// Unsigned bytes over the common length, then the shorter name first.
bool NameLess(const QueltStr& a, const QueltStr& b)
{
    const size_t common = std::min(a.size(), b.size());
    // An empty name makes the common length 0 and skips memcmp, so the lengths decide. "ab" sorts
    // before "abc", and "Zeta" before "ab" because 'Z' is 0x5A and 'a' is 0x61.
    const int c = common ? std::memcmp(a.data(), b.data(), common) : 0;
    return c != 0 ? c < 0 : a.size() < b.size();
}

void SortNames(AssetBundleManifest::NameList& names)
{
    std::stable_sort(names.begin(), names.end(), NameLess);
}

template <class Entry>
const Entry* FindByIndex(const std::vector<Entry, stl_allocator<Entry, kMemResource>>& map, int32_t index)
{
    // The search stops at the first entry not below the asked index, so an absent index lands on a
    // larger one or on the end; the test below turns both into null.
    auto it = std::lower_bound(map.begin(), map.end(), index,
                               [](const Entry& entry, int32_t key) { return entry.first < key; });
    return it != map.end() && it->first == index ? &*it : nullptr;
}
} // namespace

AssetBundleManifest::AssetBundleManifest(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode)
{
}

AssetBundleManifest::~AssetBundleManifest() = default;

// Appends to both tables under the same index so that name and info can be found from each other.
// Growth may move the storage, so a pointer from FindInfo must not be kept across this call.
void AssetBundleManifest::AddAssetBundle(int32_t index, const char* name, const Hash128& hash,
                                         const IndexSet& dependencies)
{
    NameEntry nameEntry;
    nameEntry.first = index;
    nameEntry.second.SetText(name);
    m_AssetBundleNames.push_back(nameEntry);
    InfoEntry info;
    info.first = index;
    info.second.AssetBundleHash = hash;
    info.second.AssetBundleDependencies = dependencies;
    m_AssetBundleInfos.push_back(info);
}

const AssetBundleInfo* AssetBundleManifest::FindInfo(int32_t index) const
{
    const InfoEntry* entry = FindByIndex(m_AssetBundleInfos, index);
    return entry ? &entry->second : nullptr;
}

// A missing entry and an entry without text both give an empty name, so the list queries keep a
// place for an unknown index instead of dropping it.
QueltStr AssetBundleManifest::GetNameOfIndex(int32_t index) const
{
    const NameEntry* entry = FindByIndex(m_AssetBundleNames, index);
    return entry && entry->second.c_str() ? QueltStr(entry->second.c_str()) : QueltStr();
}

int32_t AssetBundleManifest::GetAssetBundleIndex(const QueltStr& name) const
{
    QueltStr wanted(name);
    for (char& c : wanted)
    {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        else if (c == '\\')
            c = '/';
    }
    for (const NameEntry& entry : m_AssetBundleNames)
    {
        const char* stored = entry.second.c_str() ? entry.second.c_str() : "";
        // Equal lengths are required first, so memcmp stays inside both texts and "ap" does not
        // match a stored "app". The first match in stored order wins.
        if (std::strlen(stored) == wanted.size() && std::memcmp(stored, wanted.data(), wanted.size()) == 0)
            return entry.first;
    }
    return -1;
}

void AssetBundleManifest::GetAllAssetBundles(NameList& out) const
{
    out.clear();
    for (const NameEntry& entry : m_AssetBundleNames)
        out.push_back(entry.second.c_str() ? entry.second.c_str() : "");
    SortNames(out);
}

void AssetBundleManifest::GetAllAssetBundlesWithVariant(NameList& out) const
{
    out.clear();
    for (int32_t index : m_AssetBundlesWithVariant)
        out.push_back(GetNameOfIndex(index));
    SortNames(out);
}

Hash128 AssetBundleManifest::GetAssetBundleHash(const QueltStr& name) const
{
    const int32_t index = GetAssetBundleIndex(name);
    if (index == -1)
    {
        WarningString(
            Format("AssetBundle with name \"%s\" doesn't exist in the AssetBundleManifest.", name.c_str()).c_str());
        return Hash128();
    }
    // A name that has an index but no info also gives the zero hash, this time without a warning.
    const AssetBundleInfo* info = FindInfo(index);
    return info ? info->AssetBundleHash : Hash128();
}

void AssetBundleManifest::GetDirectDependencies(const QueltStr& name, NameList& out) const
{
    out.clear();
    const int32_t index = GetAssetBundleIndex(name);
    if (index == -1)
        return;
    if (const AssetBundleInfo* info = FindInfo(index))
        for (int32_t dependency : info->AssetBundleDependencies)
            out.push_back(GetNameOfIndex(dependency));
    SortNames(out);
}

// Collects direct and indirect dependencies, each index once. The start is not marked as reached,
// so it is listed only when a cycle leads back to it.
void AssetBundleManifest::GetAllDependencies(const QueltStr& name, NameList& out) const
{
    out.clear();
    const int32_t start = GetAssetBundleIndex(name);
    if (start == -1)
        return;
    // Depth-first with an explicit stack so that a long chain cannot exhaust
    // the thread's stack; the visiting order matches the recursive walk.
    std::set<int32_t> reached;
    // One bundle on the current path, with the position of its next dependency to visit. The info
    // points into m_AssetBundleInfos, which the walk leaves unchanged.
    struct Frame
    {
        const AssetBundleInfo* info;
        size_t next;
    };
    std::vector<Frame> stack;
    if (const AssetBundleInfo* info = FindInfo(start))
        stack.push_back({info, 0});
    while (!stack.empty())
    {
        Frame& top = stack.back();
        if (top.next >= top.info->AssetBundleDependencies.size())
        {
            stack.pop_back();
            continue;
        }
        // The position advances before any push, because push_back may move the frames and leave
        // top dangling.
        const int32_t dependency = top.info->AssetBundleDependencies[top.next++];
        // A second arrival is skipped, which ends cycles: with app -> shared, ui and ui -> shared,
        // the edge from ui adds nothing.
        if (!reached.insert(dependency).second)
            continue;
        // An index without info stays in the result but has nothing further to follow.
        if (const AssetBundleInfo* info = FindInfo(dependency))
            stack.push_back({info, 0});
    }
    for (int32_t index : reached)
        out.push_back(GetNameOfIndex(index));
    SortNames(out);
}
