#include "Runtime/Player/ResourceManager.h"

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Serialization/LoadOperationHooks.h"
#include "Runtime/Serialization/PersistentManager.h"

#include <algorithm>

QUELT_REGISTER_CORE_CLASS(ResourceManager, &ResourceManager::InitializeClass, nullptr, &ResourceManager::CleanupClass);

namespace
{
QueltStr LowerAsciiCapitals(const QueltStr& path)
{
    QueltStr lower(path);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = char(c + 32);
    return lower;
}

bool IsLessByObject(const ResourceManager_Dependency& a, const ResourceManager_Dependency& b)
{
    return a.m_Object.GetInstanceID() < b.m_Object.GetInstanceID();
}
} // namespace

ResourceManager::ResourceManager(MemLabelIdentifier label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}

ResourceManager::~ResourceManager()
{
    m_FirstOfPath.clear();
    m_Container.clear();
    m_DependentAssets.clear();
}

ResourceManager::range ResourceManager::GetPathRange(const QueltStr& path) const
{
    // A load is mostly this look-up: no copy of a path that is lower case
    // already, one hash, and the entries of the path side by side from its
    // first.
    QueltStr lowered;
    const bool hasCapitals = std::any_of(path.begin(), path.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
    if (hasCapitals)
        lowered = LowerAsciiCapitals(path);
    const std::string_view key =
        hasCapitals ? std::string_view(lowered.data(), lowered.size()) : std::string_view(path.data(), path.size());
    const PathIndex::const_iterator found = m_FirstOfPath.find(key);
    if (found == m_FirstOfPath.end())
        return range(m_Container.end(), m_Container.end());
    const const_iterator first = found->second;
    const_iterator last = first;
    while (last != m_Container.end() && std::string_view(last->first.data(), last->first.size()) == key)
        ++last;
    return range(first, last);
}

void ResourceManager::AddResource(const QueltStr& path, PPtr<Object> asset)
{
    // Appended after any entry of the same path, so a path's first stays.
    const const_iterator added = m_Container.insert(m_Container.end(), {path, asset});
    m_FirstOfPath.emplace(std::string_view(added->first.data(), added->first.size()), added);
}

void ResourceManager::RebuildPathIndex()
{
    m_FirstOfPath.clear();
    m_FirstOfPath.reserve(m_Container.size());
    for (const_iterator it = m_Container.begin(); it != m_Container.end(); ++it)
        m_FirstOfPath.emplace(std::string_view(it->first.data(), it->first.size()), it);
}

const ResourceManager_Dependency* ResourceManager::FindDependencies(int instanceID) const
{
    ResourceManager_Dependency key;
    key.m_Object.SetInstanceID(instanceID);
    auto it = std::lower_bound(m_DependentAssets.begin(), m_DependentAssets.end(), key, &IsLessByObject);
    if (it == m_DependentAssets.end() || it->m_Object.GetInstanceID() != instanceID)
        return nullptr;
    return &*it;
}

void ResourceManager::CollectDependencies(int instanceID, dynamic_array<int>& list) const
{
    // Depth first with a stack of our own: a long chain of dependencies must
    // not run out of thread stack. Children are pushed last first so that
    // they are visited in stored order, as the recursion would.
    std::vector<int> pending{instanceID};
    while (!pending.empty())
    {
        const int id = pending.back();
        pending.pop_back();
        if (std::find(list.begin(), list.end(), id) != list.end())
            continue;
        list.push_back(id);
        const ResourceManager_Dependency* record = FindDependencies(id);
        if (record == nullptr)
            continue;
        for (auto it = record->m_Dependencies.rbegin(); it != record->m_Dependencies.rend(); ++it)
            pending.push_back(it->GetInstanceID());
    }
}

void ResourceManager::PreloadDependencies(int instanceID) const
{
    // Scripts first, so that the behaviours loaded next find their scripts.
    std::vector<int> visited;
    PreloadDependenciesRecursive(instanceID, visited, true);
    visited.clear();
    PreloadDependenciesRecursive(instanceID, visited, false);
}

void ResourceManager::PreloadDependenciesRecursive(int instanceID, std::vector<int>& visited, bool scriptsOnly) const
{
    // The recursion as a walk over an explicit stack, in the same order: an
    // asset is marked visited when its record is opened, its dependencies
    // are loaded one by one and each is walked before the next one loads.
    struct Frame
    {
        const ResourceManager_Dependency* record;
        size_t next;
    };
    std::vector<Frame> stack;
    auto open = [&](int id)
    {
        if (std::binary_search(visited.begin(), visited.end(), id))
            return;
        const ResourceManager_Dependency* record = FindDependencies(id);
        if (record == nullptr)
            return;
        visited.insert(std::lower_bound(visited.begin(), visited.end(), id), id);
        stack.push_back(Frame{record, 0});
    };
    open(instanceID);
    while (!stack.empty())
    {
        Frame& top = stack.back();
        if (top.next == top.record->m_Dependencies.size())
        {
            stack.pop_back();
            continue;
        }
        const int dependency = top.record->m_Dependencies[top.next++].GetInstanceID();
        // A dependency that does not load stops nothing: its own record is
        // still walked.
        if (!scriptsOnly || IsMonoScriptInstance(dependency))
            PPtrBase::Dereference(dependency);
        open(dependency);
    }
}

void ResourceManager::SetDependentAssets(const DependencyList& records)
{
    m_DependentAssets = records;
    SortDependentAssets();
}

void ResourceManager::SortDependentAssets()
{
    std::sort(m_DependentAssets.begin(), m_DependentAssets.end(), &IsLessByObject);
}

void ResourceManager::VirtualRedirectTransfer(SafeBinaryRead& transfer)
{
    TransferObjectRoot(transfer, *this);
}
void ResourceManager::VirtualRedirectTransfer(StreamedBinaryRead<true>& transfer)
{
    TransferObjectRoot(transfer, *this);
}
void ResourceManager::VirtualRedirectTransfer(ProxyTransfer& transfer)
{
    TransferObjectRoot(transfer, *this);
}
void ResourceManager::VirtualRedirectTransfer(RemapPPtrTransfer& transfer)
{
    TransferObjectRoot(transfer, *this);
}
void ResourceManager::VirtualRedirectTransfer(StreamedBinaryRead<false>& transfer)
{
    TransferObjectRoot(transfer, *this);
}
void ResourceManager::VirtualRedirectTransfer(StreamedBinaryWrite<false>& transfer)
{
    TransferObjectRoot(transfer, *this);
}

ResourceManager* GetResourceManager()
{
    Object* manager = GetManagerPtrFromContext(ManagerContext::kResourceManager);
    if (manager == nullptr || !manager->IsDerivedFrom(ClassID(ResourceManager)))
        return nullptr;
    return static_cast<ResourceManager*>(manager);
}

bool IsMonoScriptInstance(int instanceID)
{
    if (Object* object = Object::IDToPointer(instanceID))
        return object->GetClassID() == ClassID(MonoScript);
    PersistentManager* manager = dynamic_cast<PersistentManager*>(&GetPersistentManager());
    return manager != nullptr && manager->GetSerializedClassID(instanceID) == ClassID(MonoScript);
}

void CollectResourcesForLoading(const QueltStr& lowerCasePath, dynamic_array<int>& instanceIDs)
{
    const ResourceManager* manager = GetResourceManager();
    if (manager == nullptr)
        return;
    const ResourceManager::range entries =
        lowerCasePath.empty() ? manager->GetAll() : manager->GetPathRange(lowerCasePath);
    for (auto it = entries.first; it != entries.second; ++it)
        manager->CollectDependencies(it->second.GetInstanceID(), instanceIDs);
}

void ResourceManager::InitializeClass()
{
    LoadOperationHooks::SetFindResources(&CollectResourcesForLoading);
}

void ResourceManager::CleanupClass()
{
    if (LoadOperationHooks::GetFindResources() == &CollectResourcesForLoading)
        LoadOperationHooks::SetFindResources(nullptr);
}
