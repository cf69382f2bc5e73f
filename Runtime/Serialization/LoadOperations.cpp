/*
 * Implements the operations that load assets, load a scene and unload unused assets, each split
 * between a Perform step and main-thread integration. Perform loads objects through the persistent
 * manager and pushes their instance IDs, or upload fences, into the operation's two queues;
 * IntegrateTimeSliced drains these within a time budget, and IntegrateMainThread finishes the
 * work. A scene load also holds its non-asset objects in an awake queue until that last step. The
 * queues have one producer and one consumer, so they may be freed only after Perform has ended.
 */
#include "Runtime/Serialization/LoadOperations.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/Core/Utilities/StringUtilities.h"
#include "Runtime/Objects/ClassIDType.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Serialization/PreloadData.h"
#include "Runtime/Serialization/PreloadManager.h"
#include "Runtime/Serialization/PreloadManagerServices.h"

#include <algorithm>
#include <chrono>
#include <set>

namespace
{
// Room for 1,024 four-byte IDs per block.
constexpr size_t kIntegrationIDBlockSize = 4096;
// The queue rounds this up to a power of two, so its blocks hold 16,384 bytes.
constexpr size_t kUploadFenceBlockSize = 12288;
constexpr float kPerformedProgressScale = 0.9f;
// Object-header flag bit 16: hide-flag value 4 marks objects that survive.
constexpr int kSurviveSceneUnloadHideFlag = 4;

// Uses the steady clock, so a change of the system time cannot stretch or cut a slice.
class SliceTimer
{
public:
    SliceTimer() : m_Start(std::chrono::steady_clock::now()) {}
    // Whole milliseconds since the start, truncated.
    long long ElapsedMilliseconds() const
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_Start)
            .count();
    }

private:
    std::chrono::steady_clock::time_point m_Start;
};

// The persistent manager's lock (recursive) for one scope.
class ManagerLock
{
public:
    // Taken for a whole scope so that early returns, as in CollectPreloadList, still release the
    // lock.
    explicit ManagerLock(PersistentManager& manager) : m_Manager(manager) { m_Manager.Lock(); }
    ~ManagerLock() { m_Manager.Unlock(); }
    ManagerLock(const ManagerLock&) = delete;
    ManagerLock& operator=(const ManagerLock&) = delete;

private:
    PersistentManager& m_Manager;
};

void IncrementProceduralLoads()
{
    if (IProceduralMaterialSystem* system = GetProceduralMaterialSystem())
        system->IncrementLoadsInProgress();
}
} // namespace

// ---------------------------------------------------------------------------
// AssetLoadOperation

AssetLoadOperation::AssetLoadOperation(const int* instanceIDs, size_t count)
    : m_PreloadAssets(kMemDynamicArray), m_IntegrationIDs(sizeof(int32_t), kIntegrationIDBlockSize, kMemSerialization),
      m_UploadFences(sizeof(UploadFenceRecord), kUploadFenceBlockSize, kMemSerialization)
{
    // Goes through AddPreloadAsset to drop duplicates, which the resource hook may deliver: {5, 7,
    // 5} becomes {5, 7}.
    for (size_t i = 0; i < count; ++i)
        AddPreloadAsset(instanceIDs[i]);
}

AssetLoadOperation::~AssetLoadOperation() = default;

// Keeps the first occurrence, and with it the load order. The search is linear, so building a long
// list costs time quadratic in its length.
void AssetLoadOperation::AddPreloadAsset(int instanceID)
{
    if (std::find(m_PreloadAssets.begin(), m_PreloadAssets.end(), instanceID) == m_PreloadAssets.end())
        m_PreloadAssets.push_back(instanceID);
}

AssetLoadOperation* AssetLoadOperation::CreateAndQueue(const int* instanceIDs, size_t count)
{
    AssetLoadOperation* operation = QUELT_NEW(AssetLoadOperation, kMemSerialization)(instanceIDs, count);
    // With nothing to load, the operation is completed here and never enters the preload manager's
    // queue.
    if (operation->m_PreloadAssets.empty())
        operation->CompleteImmediately();
    else
        GetPreloadManager().QueueOperation(operation);
    return operation;
}

AssetLoadOperation* AssetLoadOperation::LoadResourcesAsync(const QueltStr& path)
{
    // The hook compares against lower-case paths with forward slashes, so "Textures\Rock" is
    // looked up as "textures/rock".
    QueltStr lower(path);
    for (char& c : lower)
        c = c == '\\' ? '/' : ToLowerAscii(c);
    dynamic_array<int> found(kMemTempAlloc);
    LoadOperationHooks::GetFindResources()(lower, found);
    return CreateAndQueue(found.data(), found.size());
}

// Loaded-object callback that both Perform methods register, with the operation as userData. It
// runs during the load, on the side that produces queue records.
void AssetLoadOperation::EnqueueForIntegration(Object* object, void* userData)
{
    if (object == nullptr)
        return;
    AssetLoadOperation& operation = *static_cast<AssetLoadOperation*>(userData);
    const int classID = object->GetClassID();
    if (Object::IsDerivedFromClassID(classID, ClassID(Texture2D)))
    {
        // The record is kept only if the hook answers true and the second fence word is not 0; a
        // fence of {9, 0} counts as no upload and is dropped.
        UploadFenceRecord record{};
        if (LoadOperationHooks::GetGetTextureAsyncFence()(*object, record.fence) && record.fence.IsInFlight())
        {
            record.instanceID = object->GetInstanceID();
            operation.m_UploadFences.PushRecord(record);
        }
    }
    if (Object::IsDerivedFromClassID(classID, ClassID(AnimationClip)) ||
        Object::IsDerivedFromClassID(classID, ClassID(Texture)) || Object::IsDerivedFromClassID(classID, ClassID(Mesh)))
    {
        // Only these asset kinds are queued from the callback; other objects reach the queue
        // through QueueLoadedObjectsForIntegration or, in a scene load, wait in the awake queue.
        const int32_t instanceID = object->GetInstanceID();
        operation.m_IntegrationIDs.PushRecord(instanceID);
    }
}

// Moves the IDs collected by the persistent manager into this operation's queue. Called from
// Perform after a load, which keeps the pushing on the queue's single producer thread.
void AssetLoadOperation::QueueLoadedObjectsForIntegration()
{
    dynamic_array<int> ids(kMemTempAlloc);
    GetPlayerPersistentManager().QueueLoadedObjectsForIntegration(ids);
    for (int id : ids)
    {
        // The queue copies exactly sizeof(int32_t) bytes per record, so the value is given that
        // type explicitly before its address is taken.
        const int32_t instanceID = id;
        m_IntegrationIDs.PushRecord(instanceID);
    }
}

void AssetLoadOperation::Perform()
{
    IncrementProceduralLoads();

    LoadProgress progress;
    progress.progress = GetProgressTarget();
    progress.scale = kPerformedProgressScale;
    progress.total = float(m_PreloadAssets.size());
    progress.loadedCallbacks.push_back({&AssetLoadOperation::EnqueueForIntegration, this});

    PersistentManager& manager = GetPlayerPersistentManager();
    {
        // Held over both the load and the queueing, so no other thread holding this lock can get
        // in between and change the set of loaded objects.
        ManagerLock lock(manager);
        manager.LoadObjectsThreaded(m_PreloadAssets.data(), int(m_PreloadAssets.size()), progress);
        QueueLoadedObjectsForIntegration();
    }
    // The list is not needed after the load, so its memory is given back now and not when the
    // operation is destroyed.
    m_PreloadAssets.clear_dealloc();
    SetProgress(1.0f);
}

// Returns true only when both queues are empty. False means try again in a later step: the budget
// ran out, the loading table was busy, or the oldest upload has not finished.
bool AssetLoadOperation::IntegrateQueues(int budgetMilliseconds)
{
    if (m_IntegrationIDs.Empty() && m_UploadFences.Empty())
        return true;

    // One timer covers both loops, so fences get only what the IDs left of the budget. Times are
    // whole milliseconds: with a budget of 2, a new object may still start at 1.9 ms, and a budget
    // of 0 integrates nothing.
    const SliceTimer timer;
    PersistentManager& manager = GetPlayerPersistentManager();
    Mutex& loadingTableMutex = manager.GetLoadingTableMutex();

    while (timer.ElapsedMilliseconds() < budgetMilliseconds && !m_IntegrationIDs.Empty())
    {
        // Never wait for the loading thread: give the slice up instead.
        if (!loadingTableMutex.TryLock())
            return false;
        // Front cannot be null here, as this thread is the only consumer and has just seen the
        // queue non-empty. The pop comes last because the record stays valid only until then.
        manager.IntegrateLoadedObject(*m_IntegrationIDs.FrontRecord<int32_t>());
        m_IntegrationIDs.Pop();
    }

    LoadOperationHooks::IsAsyncFenceCompleteFunction* isFenceComplete = LoadOperationHooks::GetIsAsyncFenceComplete();
    while (timer.ElapsedMilliseconds() < budgetMilliseconds && !m_UploadFences.Empty())
    {
        const UploadFenceRecord& record = *m_UploadFences.FrontRecord<UploadFenceRecord>();
        // Fences are taken strictly in order: if the oldest has not passed, later ones wait behind
        // it even if theirs have.
        if (!isFenceComplete(record.fence))
            return false;
        if (!loadingTableMutex.TryLock())
            return false;
        manager.IntegrateLoadedObject(record.instanceID);
        m_UploadFences.Pop();
    }

    return m_IntegrationIDs.Empty() && m_UploadFences.Empty();
}

// Procedural work is looked at only after the queues are drained; without such a system, drained
// queues are enough.
bool AssetLoadOperation::IntegrateTimeSliced(int budgetMilliseconds)
{
    if (!IntegrateQueues(budgetMilliseconds))
        return false;
    IProceduralMaterialSystem* system = GetProceduralMaterialSystem();
    return system == nullptr || !system->HasPendingWork();
}

// Drops unread records as well, and requires that Perform is no longer pushing.
void AssetLoadOperation::FreeQueues()
{
    m_IntegrationIDs.FreeBlocks();
    m_UploadFences.FreeBlocks();
}

// A plain asset load has no activation work left by now, so only the queue memory is released.
void AssetLoadOperation::IntegrateMainThread()
{
    FreeQueues();
}

// ---------------------------------------------------------------------------
// LoadSceneOperation

LoadSceneOperation::LoadSceneOperation(QueltScene* scene, const QueltStr& scenePath,
                                       RuntimeSceneManager::LoadingMode mode, bool mustCompleteNextFrame)
    : m_Scene(scene), m_ScenePath(scenePath), m_AwakeQueue(kMemSerialization), m_LoadingMode(mode),
      m_MustCompleteNextFrame(mustCompleteNextFrame)
{
    // The record's strings do not change while it loads; copying them here
    // keeps the loading thread away from the main-thread-only manager.
    RuntimeSceneManager* sceneManager = GetRuntimeSceneManagerPtr();
    // Without a scene or a scene manager the shared assets path is not filled in here, and an
    // empty path makes Perform skip the shared assets steps.
    if (scene != nullptr && sceneManager != nullptr)
    {
        m_SceneHandle = sceneManager->GetSceneHandle(*scene);
        m_BuildIndex = sceneManager->GetSceneBuildIndex(*scene);
        m_SharedAssetsPath = sceneManager->GetSceneSharedAssetsPath(*scene);
    }
}

LoadSceneOperation::~LoadSceneOperation() = default;

// Fills the list from the PreloadData object in the shared assets file. Every failure, such as no
// path, no ID, no object or a wrong type, leaves the list as it was, and the scene load goes on
// without preloads.
void LoadSceneOperation::CollectPreloadList(dynamic_array<int>& out)
{
    if (m_SharedAssetsPath.empty())
        return;
    PersistentManager& manager = GetPlayerPersistentManager();
    ManagerLock lock(manager);
    // The object under identifier 1 is expected to be the PreloadData; its type is checked below
    // before the cast.
    const int preloadID = manager.LookupInstanceID(m_SharedAssetsPath, 1);
    if (preloadID == 0)
        return;
    // An object that is already in memory is reused, and only a missing one is loaded.
    Object* object = Object::IDToPointerThreadSafe(preloadID);
    if (object == nullptr)
        object = manager.LoadObjectThreaded(preloadID);
    if (object == nullptr || !object->IsDerivedFrom(ClassID(PreloadData)))
        return;
    const PreloadData& preload = static_cast<const PreloadData&>(*object);
    preload.GetPreloadAssetInstanceIDs(out);
    const auto& dependencies = preload.m_Dependencies;
    // Sorting may lengthen the list, so Perform computes its progress total only after this method
    // has returned.
    LoadOperationHooks::GetSortObjectsForLoading()(dependencies.data(), dependencies.size(), out, false);
}

// Loads in a fixed order: the preload list, then the shared assets file, then the scene's own
// objects. Nothing is activated here; scene objects end up in the awake queue for the main thread.
void LoadSceneOperation::Perform()
{
    IncrementProceduralLoads();
    PersistentManager& manager = GetPlayerPersistentManager();

    dynamic_array<int> preloadList(kMemTempAlloc);
    CollectPreloadList(preloadList);

    const QueltStr error = manager.GetLoadErrorMessage(m_ScenePath);
    // The error is logged but does not stop the load, so the operation still finishes and
    // integrates whatever was loaded.
    if (!error.empty())
        ErrorString(error.c_str());

    // Global managers stored in a scene file are not the scene's; assets
    // stored in it integrate as assets, the rest waits for activation.
    dynamic_array<int64_t> allIdentifiers(kMemTempAlloc);
    dynamic_array<int> allClassIDs(kMemTempAlloc);
    manager.GetAllFileIDsAndClassIDs(m_ScenePath, allIdentifiers, allClassIDs);
    dynamic_array<int64_t> keptIdentifiers(kMemTempAlloc);
    // Positions index the kept list, not the full one. For a global manager, a game object, a
    // material and a transform, three identifiers are kept and the positions are {0, 2}.
    dynamic_array<size_t> sceneObjectPositions(kMemTempAlloc);
    for (size_t i = 0; i < allIdentifiers.size(); ++i)
    {
        const int classID = allClassIDs[i];
        if (Object::IsDerivedFromClassID(classID, ClassID(GlobalGameManager)))
            continue;
        const bool isAsset = Object::IsDerivedFromClassID(classID, ClassID(Material)) ||
                             Object::IsDerivedFromClassID(classID, ClassID(Sprite)) ||
                             Object::IsDerivedFromClassID(classID, ClassID(AnimationClip)) ||
                             Object::IsDerivedFromClassID(classID, ClassID(Texture)) ||
                             Object::IsDerivedFromClassID(classID, ClassID(Mesh));
        // Must run before the push below: the current size is the index that this identifier is
        // about to get.
        if (!isAsset)
            sceneObjectPositions.push_back(keptIdentifiers.size());
        keptIdentifiers.push_back(allIdentifiers[i]);
    }

    LoadProgress progress;
    progress.progress = GetProgressTarget();
    progress.scale = kPerformedProgressScale;
    // The same progress object serves all the loads below, so the total covers the preload list
    // and the scene's kept objects together.
    progress.total = float(preloadList.size() + keptIdentifiers.size());
    progress.loadedCallbacks.push_back({&AssetLoadOperation::EnqueueForIntegration, this});

    manager.LoadObjectsThreaded(preloadList.data(), int(preloadList.size()), progress);
    if (!m_SharedAssetsPath.empty())
        manager.LoadFileCompletelyThreaded(m_SharedAssetsPath, nullptr, nullptr, -1, false, progress);
    QueueLoadedObjectsForIntegration();

    {
        ManagerLock lock(manager);
        dynamic_array<int> instanceIDs(kMemTempAlloc);
        // Runs parallel to keptIdentifiers: entry i receives the instance ID of identifier i, and
        // the saved positions are looked up in it afterwards.
        instanceIDs.resize_initialized(keptIdentifiers.size(), 0);
        if (!keptIdentifiers.empty())
            manager.LoadFileCompletelyThreaded(m_ScenePath, keptIdentifiers.data(), instanceIDs.data(),
                                               int(keptIdentifiers.size()), true, progress);
        dynamic_array<int> sceneObjects(kMemTempAlloc);
        sceneObjects.reserve(sceneObjectPositions.size());
        for (size_t position : sceneObjectPositions)
            sceneObjects.push_back(instanceIDs[position]);
        // Scene objects go to the awake queue before the next call gathers what is left; in the
        // other order they could be integrated as assets ahead of activation.
        manager.MoveLoadedObjectsToAwakeQueue(sceneObjects.data(), int(sceneObjects.size()), m_AwakeQueue);
        QueueLoadedObjectsForIntegration();
        // Files from the data folder close; bundle streams stay with their bundle.
        if (!manager.IsExternalStream(m_ScenePath))
            manager.UnloadStream(m_ScenePath, true);
        if (!m_SharedAssetsPath.empty() && !manager.IsExternalStream(m_SharedAssetsPath))
            manager.UnloadStream(m_SharedAssetsPath, true);
    }

    // The last tenth is left for IntegrateMainThread, which sets 1.0.
    SetProgress(kPerformedProgressScale);
}

bool LoadSceneOperation::IntegrateTimeSliced(int budgetMilliseconds)
{
    if (!AssetLoadOperation::IntegrateTimeSliced(budgetMilliseconds))
        return false;
    if (m_WaitedForActivation)
        return true;
    // Integrate at the earliest one step after the step that found the scene
    // performed with both queues drained.
    if (GetStatus() == kStatusPerformed)
    {
        // For example, the step that first finds the queues drained sets the flag and returns
        // false, and the next step returns true. The flag keeps the wait to a single step.
        m_WaitedForActivation = true;
        return false;
    }
    return true;
}

// Expects the awake queue's instance IDs to be registered already; both loading paths do that just
// before the call. Level managers are extracted before the remaining objects awake, and an
// additive load leaves the current global managers in place.
void LoadSceneOperation::AwakeLoadedScene()
{
    RuntimeSceneManager* sceneManager = GetRuntimeSceneManagerPtr();
    if (sceneManager != nullptr && m_Scene != nullptr)
    {
        sceneManager->ExtractLevelManagers(*m_Scene, m_AwakeQueue);
        if (m_LoadingMode != RuntimeSceneManager::kLoadAdditive)
            sceneManager->MakeLevelManagersGlobal(*m_Scene);
    }
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.beforeAwakeFromLoadOfScene.Invoke(m_SceneHandle, m_AwakeQueue, int(m_LoadingMode));
    m_AwakeQueue.PersistentManagerAwakeFromLoad();
    callbacks.afterAwakeFromLoadOfScene.Invoke(m_SceneHandle, m_AwakeQueue, int(m_LoadingMode));
}

// Replaces the previous scenes with the loaded one. The new objects' IDs are registered only after
// the unload step, which keeps the old scenes' removal apart from the new scene's activation.
void LoadSceneOperation::CompleteSingleSceneLoad()
{
    // Mark what survives the unload so that it is spared, then unmark it.
    dynamic_array<int> marked(kMemTempAlloc);
    if (RuntimeSceneManager* sceneManager = GetRuntimeSceneManagerPtr())
    {
        std::set<int> survivors;
        sceneManager->CollectDontDestroyOnLoadObjects(survivors);
        for (int instanceID : survivors)
        {
            Object* object = Object::IDToPointer(instanceID);
            // Objects that already carry the flag are not listed, so they keep it afterwards: hide
            // flags 1 become 5 and return to 1, but flags of 4 stay 4.
            if (object == nullptr || object->TestHideFlag(kSurviveSceneUnloadHideFlag))
                continue;
            object->SetHideFlagsObjectOnly(object->GetHideFlags() | kSurviveSceneUnloadHideFlag);
            marked.push_back(instanceID);
        }
    }
    LoadOperationHooks::GetAudioLevelChange()();
    LoadOperationHooks::GetUnloadAllSceneObjects()();
    // IDs were stored and not pointers because the unload step may have destroyed an object; one
    // that is gone is simply skipped.
    for (int instanceID : marked)
        if (Object* object = Object::IDToPointer(instanceID))
            object->SetHideFlagsObjectOnly(object->GetHideFlags() & ~kSurviveSceneUnloadHideFlag);
    LoadOperationHooks::GetResetInputAxes()();

    m_AwakeQueue.RegisterObjectInstanceIDs();
    AwakeLoadedScene();

    // From here on the new scene is awake, so the messages and callbacks below reach its objects.
    LoadOperationHooks::GetAfterLevelLoad()();
    MessageData data;
    data.SetInt(m_BuildIndex);
    Quelt::BroadcastMessageToActiveGameObjects(kSceneWasLoaded, data);
    GlobalCallbacks::Get().didLoadScene.Invoke();
    LoadOperationHooks::GetNotifyLevelLoaded()();
}

// Runs once the time-sliced steps have reported completion. Activation happens between the scene
// manager's begin and end calls, so code added here that needs the scene in its integrating state
// belongs between them.
void LoadSceneOperation::IntegrateMainThread()
{
    RuntimeSceneManager* sceneManager = GetRuntimeSceneManagerPtr();
    if (sceneManager != nullptr)
        sceneManager->BeginIntegrateMainThread(m_Scene);
    FreeQueues();

    switch (m_LoadingMode)
    {
    case RuntimeSceneManager::kLoadAdditive:
        m_AwakeQueue.RegisterObjectInstanceIDs();
        AwakeLoadedScene();
        break;
    case RuntimeSceneManager::kLoadFirstScene:
        CompleteSingleSceneLoad();
        // Only the first scene load awakes the physics manager here, and only after the scene
        // itself is complete.
        if (Object* physics = GetManagerPtrFromContext(ManagerContext::kPhysicsManager))
            physics->AwakeFromLoad(kAwakeDefault);
        break;
    // An unexpected mode value is handled as a full single-scene load.
    case RuntimeSceneManager::kLoadSingle:
    default:
        CompleteSingleSceneLoad();
        break;
    }

    if (sceneManager != nullptr)
        sceneManager->EndIntegrateMainThread();
    m_AwakeQueue.Clear();
    // Releases blocks that activation may have caused to be queued; on queues that are already
    // empty it only resets their state.
    FreeQueues();
    SetProgress(1.0f);
}

// ---------------------------------------------------------------------------
// UnloadUnusedAssetsOperation

UnloadUnusedAssetsOperation* UnloadUnusedAssetsOperation::CreateAndQueue(int mode)
{
    // Always queued, since there is no input whose absence could let it finish early.
    UnloadUnusedAssetsOperation* operation = QUELT_NEW(UnloadUnusedAssetsOperation, kMemSerialization)(mode);
    GetPreloadManager().QueueOperation(operation);
    return operation;
}

// Only serialized files are released in this step; collecting the objects themselves waits for the
// main thread.
void UnloadUnusedAssetsOperation::Perform()
{
    GetPlayerPersistentManager().UnloadUnusedSerializedFiles();
}

void UnloadUnusedAssetsOperation::IntegrateMainThread()
{
    // With the default hook nothing is collected, but the operation still reports full progress.
    LoadOperationHooks::GetCollectUnusedAssets()(m_Mode);
    SetProgress(1.0f);
}
