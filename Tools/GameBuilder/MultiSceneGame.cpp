/*
 * Collects the objects of several scenes in one builder and writes them as a data folder. Scene
 * objects and shared assets are placed as soon as they are added, whereas root hierarchies are
 * only remembered and placed by the first Write.
 */
#include "Tools/GameBuilder/MultiSceneGame.h"

#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Serialization/PreloadData.h"

MultiSceneGame::MultiSceneGame(const std::vector<QueltStr>& scenePaths)
    : m_ScenePaths(scenePaths), m_Scenes(scenePaths.size())
{
    // The build settings list the scenes this game writes.
    const std::vector<Object*> managers = m_Builder.CreateGlobalManagers();
    if (Object* settings = managers[ManagerContext::kBuildSettings])
        static_cast<BuildSettings*>(settings)->SetScenes(m_ScenePaths);
    // Called for their effect, with the results dropped: each shared file gets its PreloadData
    // even when no asset is added to it.
    m_Builder.GetPreloadData(GameBuilder::kGlobalManagersAssetsFile);
    for (int i = 0; i < GetSceneCount(); ++i)
        m_Builder.GetPreloadData(GameBuilder::SharedAssetsFileName(i).c_str());
}

// The index must lie in 0 to GetSceneCount() - 1, as it is used unchecked.
Quelt::GameObject& MultiSceneGame::AddRoot(int sceneIndex, const char* name)
{
    Quelt::GameObject& root = m_Builder.CreateGameObject(name);
    m_Scenes[sceneIndex].roots.push_back(&root);
    return root;
}

Object* MultiSceneGame::AddSceneObject(int sceneIndex, int classID)
{
    Object* object = m_Builder.CreateObject(classID);
    if (object != nullptr)
        m_Builder.Place(GameBuilder::SceneFileName(sceneIndex).c_str(), *object);
    return object;
}

// Returns null, with nothing placed or listed, when the builder makes no object for the class ID.
Object* MultiSceneGame::AddSharedAsset(int sceneIndex, int classID, bool preload)
{
    const QueltStr shared = GameBuilder::SharedAssetsFileName(sceneIndex);
    Object* object = m_Builder.CreateObject(classID);
    if (object == nullptr)
        return nullptr;
    m_Builder.Place(shared.c_str(), *object);
    if (preload)
        m_Builder.GetPreloadData(shared.c_str()).m_Assets.push_back(PPtr<Object>(object));
    return object;
}

bool MultiSceneGame::Write(const char* folder, QueltStr* error)
{
    // Hierarchies are placed once, so a repeated Write does not place them again, even after a
    // failed one. Roots must therefore be added before the first call.
    if (!m_Written)
    {
        for (int i = 0; i < GetSceneCount(); ++i)
            for (Quelt::GameObject* root : m_Scenes[i].roots)
                m_Builder.PlaceHierarchy(GameBuilder::SceneFileName(i).c_str(), *root);
        m_Written = true;
    }
    return m_Builder.WriteDataFolder(folder, error);
}
