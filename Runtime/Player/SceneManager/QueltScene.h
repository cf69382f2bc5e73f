#pragma once
// QueltScene: one open scene: its handle, paths, build index, load state, its
// four level managers (by instance ID) and the list of its root transforms.
// Owned by the scene manager, which creates and frees every record (label
// SceneManager). Main thread only.

#include "Runtime/Core/Utilities/QueltGUID.h"
#include "Runtime/Core/Utilities/QueltStr.h"
#include "Runtime/Objects/Transform/SceneRoots.h"

#include <cstdint>

class Transform;

class QueltScene
{
public:
    enum LoadingState
    {
        kNotLoaded = 0,
        kLoading = 1,
        kLoaded = 2,
    };
    enum
    {
        kLevelManagerCount = 4
    };

    // Draws a new handle; the name is the last part of path without extension.
    QueltScene(const QueltStr& path, const QueltStr& sharedAssetsPath, const QueltGUID& guid, int buildIndex);
    // Unlinks the roots still in the list and forgets the record in them.
    ~QueltScene();
    QueltScene(const QueltScene&) = delete;
    QueltScene& operator=(const QueltScene&) = delete;

    int GetHandle() const { return m_Handle; }
    const QueltStr& GetPath() const { return m_Path; }
    const QueltStr& GetName() const { return m_Name; }
    void SetName(const QueltStr& name) { m_Name = name; }
    const QueltStr& GetSharedAssetsPath() const { return m_SharedAssetsPath; }
    const QueltGUID& GetGUID() const { return m_GUID; }
    int GetBuildIndex() const { return m_BuildIndex; }
    LoadingState GetLoadingState() const { return LoadingState(m_LoadingState); }
    void SetLoadingState(LoadingState state) { m_LoadingState = int32_t(state); }
    bool IsLoaded() const { return m_LoadingState == kLoaded; }

    // k is 0 to 3: SceneSettings, RenderSettings, LightmapSettings, NavMeshSettings.
    int GetLevelManagerInstanceID(int k) const { return m_LevelManagers[k]; }
    void SetLevelManagerInstanceID(int k, int instanceID) { m_LevelManagers[k] = instanceID; }

    // Appends a parentless transform to the roots and makes this its scene;
    // one already linked into a root list is left as it is.
    void AddRootTransform(Transform& transform);
    SceneRootList& GetRoots() { return m_Roots; }
    int GetRootCount() const { return m_Roots.size(); }
    // The first root, null when there is none.
    Transform* GetFirstRoot() const;
    // Takes every root out of the list; the roots forget this record.
    void UnlinkAllRoots();

    // The last part of path (after the last "/") without its extension.
    static QueltStr NameFromPath(const QueltStr& path);

private:
    int32_t m_Handle;
    QueltStr m_Path;
    QueltStr m_Name;
    QueltStr m_SharedAssetsPath;
    QueltGUID m_GUID;
    int32_t m_BuildIndex;
    int32_t m_LoadingState;
    int32_t m_LevelManagers[kLevelManagerCount];
    SceneRootList m_Roots;
};
