#pragma once
// PlayerSceneManager: the player's scene manager. Owns the scene records,
// starts synchronous and asynchronous scene loads through the preload
// manager, knows the active scene and the scenes being integrated, unloads
// and merges scenes, and keeps the DontDestroyOnLoad roots. The one instance
// is made by a start-up registry entry of order 0, installed as the object
// model's scene manager and as the transforms' scene-root service, and
// destroyed by the matching clean-up. Main thread only; no lock.

#include "Runtime/Objects/RuntimeSceneManager.h"
#include "Runtime/Objects/Transform/SceneRoots.h"

#include <set>

class AsyncOperation;
class GameManager;
class Object;
class QueltScene;
struct GarbageCollectorThreadState;
struct QueltGUID;
namespace Quelt
{
class GameObject;
}

class PlayerSceneManager : public RuntimeSceneManager
{
public:
    PlayerSceneManager();
    // Frees every record still open.
    ~PlayerSceneManager() override;

    // ---- Lookup ----
    int GetLoadedSceneCount() const;
    QueltScene* GetScene(int handle) override;
    QueltScene* FindSceneByBuildIndex(int buildIndex) const;
    // Whole path, case-sensitive.
    QueltScene* FindSceneByPath(const QueltStr& path) const;
    // Without "/": by the last part of the names; with it: the whole name;
    // ASCII case ignored either way.
    QueltScene* FindSceneByName(const QueltStr& name) const;
    // Appends; unknown handles are skipped.
    void GetScenes(const dynamic_array<int>& handles, dynamic_array<QueltScene*>& out);
    // Appends the loading and loaded scenes.
    void GetLoadedScenes(dynamic_array<QueltScene*>& out);
    bool IsSceneRecord(const QueltScene* scene) const;

    // ---- Activation and integration ----
    // False when the scene is not loaded or already active.
    bool SetActiveScene(QueltScene& scene);
    void EndIntegrateMainThread() override;

    // ---- Creation and loading ----
    // An empty scene, loaded at once, with fresh level managers.
    QueltScene* CreateScene();
    // An empty scene made active: objects made before the first load have a scene.
    void PrepareNewBootstrapScene();
    // Loaded when the call returns.
    QueltScene* LoadScene(const QueltStr& scenePath, const QueltStr& sceneFile, const QueltStr& sharedAssetsPath,
                          const QueltGUID& guid, int buildIndex, LoadingMode mode);
    // The caller gets one reference to the operation.
    AsyncOperation* LoadSceneAsync(const QueltStr& scenePath, const QueltStr& sceneFile,
                                   const QueltStr& sharedAssetsPath, const QueltGUID& guid, int buildIndex,
                                   LoadingMode mode, bool mustCompleteNextFrame, QueltScene*& outScene);
    AsyncOperation* LoadSceneAsyncInto(QueltScene& scene, const QueltStr& sceneFile, LoadingMode mode,
                                       bool mustCompleteNextFrame);

    // ---- Unloading and merging ----
    bool UnloadScene(QueltScene* scene);
    bool UnloadAndRemoveScene(QueltScene* scene);
    // Only scenes still loading stay open; game objects are left alive.
    void UnloadAllScenesWithoutDestroyingGameObjects();
    void MergeScenes(QueltScene& source, QueltScene& destination) override;

    // ---- What the scripts call ----
    // By name (buildIndex -1) or build index; additive or single. Null, with
    // the error logged, when neither the build nor a loaded bundle has it.
    AsyncOperation* LoadSceneForScript(const QueltStr& sceneName, int buildIndex, bool additive,
                                       bool mustCompleteNextFrame, QueltScene** outScene = nullptr);
    // Null when a scene of that name is open already.
    QueltScene* CreateSceneForScript(const QueltStr& name);
    // Moves a root game object to another scene that is not unloaded.
    bool MoveGameObjectToScene(Quelt::GameObject& gameObject, QueltScene& destination);

    // ---- DontDestroyOnLoad ----
    bool DontDestroyOnLoad(Object& object);
    void CollectDontDestroyOnLoadObjects(std::set<int>& out) override;
    const dynamic_array<int32_t>& GetDontDestroyOnLoadRoots() const { return m_DontDestroyOnLoadRoots; }

    // ---- Level managers ----
    void ExtractLevelManagers(QueltScene& scene, AwakeFromLoadQueue& queue) override;
    void MakeLevelManagersGlobal(QueltScene& scene) override;
    bool IsLevelManagerOwnedByScene(GameManager* manager);
    // Marks the level managers of every scene as used (unused-asset collection).
    void MarkLevelManagersAsUsed(GarbageCollectorThreadState& state);

    // ---- Facts for the layers below ----
    int GetSceneHandle(const QueltScene& scene) const override;
    int GetSceneBuildIndex(const QueltScene& scene) const override;
    QueltStr GetSceneSharedAssetsPath(const QueltScene& scene) const override;

    // The scene a transform belongs to; null when its record is gone.
    QueltScene* GetSceneOfTransform(const Transform& transform) const;
    // What the transform hierarchy calls to place new roots.
    ISceneRoots& GetSceneRootsService() { return m_SceneRoots; }

private:
    // The transforms' view of the manager.
    class SceneRoots final : public ISceneRoots
    {
    public:
        explicit SceneRoots(PlayerSceneManager& manager) : m_Manager(manager) {}
        QueltScene* GetActiveScene() override { return m_Manager.GetActiveScene(); }
        QueltScene* GetSceneIntegratingOnMainThread() override { return m_Manager.GetSceneIntegratingOnMainThread(); }
        void AddRootTransform(QueltScene* scene, Transform& transform) override;

    private:
        PlayerSceneManager& m_Manager;
    };

    QueltScene* CreateRecord(const QueltStr& path, const QueltStr& sharedAssetsPath, const QueltGUID& guid,
                             int buildIndex);
    void ActivateScene(QueltScene& scene);
    void DestroyLevelManagers(QueltScene& scene);
    // Frees the record; the DontDestroyOnLoad roots forget it first.
    void FreeRecord(QueltScene* scene);
    void ForgetRecordInDontDestroyOnLoadRoots(const QueltScene* scene);

    SceneRoots m_SceneRoots;
};

// The installed player scene manager; null outside its lifetime.
PlayerSceneManager* GetPlayerSceneManagerPtr();
PlayerSceneManager& GetPlayerSceneManager();
// For tests and start-up: makes and installs the manager when there is none.
void CreatePlayerSceneManager();
// Uninstalls and destroys it.
void ReleasePlayerSceneManager();
