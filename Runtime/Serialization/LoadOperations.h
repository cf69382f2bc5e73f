#pragma once
// The three kinds of preload-manager operation that carry every asynchronous
// load: a list of assets, a scene, and the unloading of unused assets. Perform
// runs on the loading thread; everything else on the main thread. Heavy
// assets (textures, meshes, animation clips) are integrated one by one in time
// slices while the loading thread still reads; the rest waits for the final
// step. Operations are made with QUELT_NEW (kMemSerialization) and released
// through their reference count.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Utilities/QueltStr.h"
#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Objects/RuntimeSceneManager.h"
#include "Runtime/Serialization/IntegrationQueue.h"
#include "Runtime/Serialization/LoadOperationHooks.h"
#include "Runtime/Serialization/PreloadManagerOperation.h"

#include <cstdint>

class Object;
class QueltScene;

// One upload-fence record of m_UploadFences: the fence and the texture's ID.
struct UploadFenceRecord
{
    AsyncFence fence;
    int32_t instanceID;
    int32_t padding;
};
static_assert(sizeof(UploadFenceRecord) == 24, "upload fence records are 24 bytes");

// Loads a list of assets (with their dependencies) into the loading table and
// integrates the heavy ones in time slices.
class AssetLoadOperation : public PreloadManagerOperation
{
public:
    explicit AssetLoadOperation(const int* instanceIDs = nullptr, size_t count = 0);
    ~AssetLoadOperation() override;

    // The scripts' resource load: backslashes become slashes, the path is
    // lower-cased and looked up by the resource manager (every entry when
    // empty). An empty list completes at once and is not queued. The caller
    // gets the creating reference.
    static AssetLoadOperation* LoadResourcesAsync(const QueltStr& path);
    // The same for a list of instance IDs (asset bundle loads); each ID once.
    static AssetLoadOperation* CreateAndQueue(const int* instanceIDs, size_t count);

    void Perform() override;
    bool IntegrateTimeSliced(int budgetMilliseconds) override;
    void IntegrateMainThread() override;

    // The loaded-object callback of the bulk loads (loading thread).
    static void EnqueueForIntegration(Object* object, void* operation);

    const dynamic_array<int>& GetPreloadAssets() const { return m_PreloadAssets; }
    IntegrationQueue& GetIntegrationIDs() { return m_IntegrationIDs; }
    IntegrationQueue& GetUploadFences() { return m_UploadFences; }

protected:
    // Algorithm of both kinds: drain the queues within the budget.
    bool IntegrateQueues(int budgetMilliseconds);
    void FreeQueues();
    // Appends every instance ID waiting in the loading table.
    void QueueLoadedObjectsForIntegration();
    void AddPreloadAsset(int instanceID);

    dynamic_array<int> m_PreloadAssets;
    IntegrationQueue m_IntegrationIDs;
    IntegrationQueue m_UploadFences;
};

// Loads a scene: its preload list, its shared assets file and its scene file,
// then brings its objects to life once activation is allowed.
class LoadSceneOperation : public AssetLoadOperation
{
public:
    // The scene's handle, build index and shared assets path are taken from
    // the installed scene manager now, on the main thread.
    LoadSceneOperation(QueltScene* scene, const QueltStr& scenePath, RuntimeSceneManager::LoadingMode mode,
                       bool mustCompleteNextFrame);
    ~LoadSceneOperation() override;

    bool GetAllowSceneActivation() override { return m_AllowSceneActivation; }
    void SetAllowSceneActivation(bool allow) override { m_AllowSceneActivation = allow; }
    bool MustCompleteNextFrame() override { return m_MustCompleteNextFrame; }

    void Perform() override;
    bool IntegrateTimeSliced(int budgetMilliseconds) override;
    void IntegrateMainThread() override;

    QueltScene* GetScene() const { return m_Scene; }
    const QueltStr& GetScenePath() const { return m_ScenePath; }
    const QueltStr& GetSharedAssetsPath() const { return m_SharedAssetsPath; }
    RuntimeSceneManager::LoadingMode GetLoadingMode() const { return m_LoadingMode; }
    AwakeFromLoadQueue& GetAwakeQueue() { return m_AwakeQueue; }

private:
    void AwakeLoadedScene();
    void CompleteSingleSceneLoad();
    void CollectPreloadList(dynamic_array<int>& out);

    QueltScene* m_Scene;
    QueltStr m_ScenePath;
    QueltStr m_SharedAssetsPath;
    int32_t m_SceneHandle = 0;
    int32_t m_BuildIndex = -1;
    AwakeFromLoadQueue m_AwakeQueue;
    RuntimeSceneManager::LoadingMode m_LoadingMode;
    bool m_AllowSceneActivation = true;
    bool m_WaitedForActivation = false;
    bool m_MustCompleteNextFrame;
};

// Closes unused serialized files on the loading thread, then collects unused
// assets on the main thread; no other load runs until it has.
class UnloadUnusedAssetsOperation : public PreloadManagerOperation
{
public:
    explicit UnloadUnusedAssetsOperation(int mode) : m_Mode(mode) {}

    // Creates and queues one; the caller gets the creating reference.
    static UnloadUnusedAssetsOperation* CreateAndQueue(int mode);

    void Perform() override;
    void IntegrateMainThread() override;
    bool CanOverlapIntegration() override { return false; }

private:
    int32_t m_Mode;
};
