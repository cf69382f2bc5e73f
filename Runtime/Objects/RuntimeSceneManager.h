#pragma once
// The members of the runtime scene manager that the object model provides:
// drawing scene handles, the scene list and integration stack accessors, the
// DontDestroyOnLoad root list and the release of the manager's storage. The
// scene loading, activation and DontDestroyOnLoad rules belong to the player
// runtime, which extends this class. The scene records are owned by those
// operations, never by the arrays. Main thread only.

#include "Runtime/Core/Containers/dynamic_array.h"

#include <cstdint>

class QueltScene;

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

    // From the runtime instance-ID sequence, so that no handle equals another
    // handle or an object's instance ID.
    static int32_t AllocateSceneHandle();

    int GetSceneCount() const { return int(m_Scenes.size()); }
    // 0 to GetSceneCount() - 1.
    QueltScene& GetSceneAt(int index) { return *m_Scenes[index]; }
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
