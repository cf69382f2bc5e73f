#pragma once
// The runtime scene manager as the layers below the player runtime see it:
// scene handles, the scene list, the active scene, the integration stack and
// the DontDestroyOnLoad root list, plus the virtual operations that the load
// operations call. The scene records, their loading, activation and unloading
// belong to the player runtime, which extends this class and installs the one
// instance with SetRuntimeSceneManager. The base owns the storage of its
// arrays, never the records. Main thread only.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Utilities/QueltStr.h"

#include <cstdint>
#include <set>

class QueltScene;
class AwakeFromLoadQueue;

class RuntimeSceneManager
{
public:
    // How a scene load treats the scenes already open.
    enum LoadingMode
    {
        kLoadSingle = 0,
        kLoadAdditive = 1,
        kLoadFirstScene = 2,
    };

    RuntimeSceneManager();
    // Frees the storage of the root list, the integration stack and the scene
    // list (each only when it owns it); frees no scene and clears no pointer.
    virtual ~RuntimeSceneManager();
    RuntimeSceneManager(const RuntimeSceneManager&) = delete;
    RuntimeSceneManager& operator=(const RuntimeSceneManager&) = delete;

    // The first scene with that handle, else null.
    virtual QueltScene* GetScene(int handle);
    // Moves source's roots behind destination's and removes source.
    virtual void MergeScenes(QueltScene& source, QueltScene& destination);

    // The load operations bracket their main-thread work with these two.
    // Begin pushes the scene; End pops it (the player runtime also completes
    // and may activate it).
    virtual void BeginIntegrateMainThread(QueltScene* scene);
    virtual void EndIntegrateMainThread();
    // Clears out, then inserts every live DontDestroyOnLoad root and what it
    // references; dead roots are dropped from the list.
    virtual void CollectDontDestroyOnLoadObjects(std::set<int>& out);
    // Takes the scene's level managers from the queue's manager bucket,
    // creating those that are missing.
    virtual void ExtractLevelManagers(QueltScene& scene, AwakeFromLoadQueue& queue);
    // Puts the scene's level managers into the manager context.
    virtual void MakeLevelManagersGlobal(QueltScene& scene);

    // Facts of a record for code that cannot see the record's class.
    virtual int GetSceneHandle(const QueltScene& scene) const;
    virtual int GetSceneBuildIndex(const QueltScene& scene) const;
    virtual QueltStr GetSceneSharedAssetsPath(const QueltScene& scene) const;

    // From the runtime instance-ID sequence, so that no handle equals another
    // handle or an object's instance ID.
    static int32_t AllocateSceneHandle();

    int GetSceneCount() const { return int(m_Scenes.size()); }
    // 0 to GetSceneCount() - 1.
    QueltScene& GetSceneAt(int index) { return *m_Scenes[index]; }
    // The active scene, else the top of the integration stack, else null.
    QueltScene* GetActiveScene() const { return m_ActiveScene ? m_ActiveScene : GetSceneIntegratingOnMainThread(); }
    // The top of the integration stack; null when it is empty.
    QueltScene* GetSceneIntegratingOnMainThread() const
    {
        return m_IntegratingScenes.empty() ? nullptr : m_IntegratingScenes.back();
    }
    // Leaves the root list empty and without storage; the game objects it
    // named are not touched.
    void ClearDontDestroyOnLoadScene();

protected:
    dynamic_array<QueltScene*> m_Scenes;
    QueltScene* m_ActiveScene;
    dynamic_array<QueltScene*> m_IntegratingScenes;
    dynamic_array<int32_t> m_DontDestroyOnLoadRoots;
};

// The installed scene manager; null before the player runtime installs one.
RuntimeSceneManager* GetRuntimeSceneManagerPtr();
// Asserts that one is installed.
RuntimeSceneManager& GetRuntimeSceneManager();
void SetRuntimeSceneManager(RuntimeSceneManager* manager);
