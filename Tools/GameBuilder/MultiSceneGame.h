#pragma once
// Writes a data folder for a game of several built scenes: "globalgamemanagers"
// with every registered global manager in its slot and a BuildSettings that
// lists the scene paths, and for each scene i "level<i>" with its objects and
// "sharedassets<i>.assets" with its PreloadData. Hierarchies are placed when
// the folder is written, so children may be added until then. Owns its
// builder and, through it, every object it made. Main thread.

#include "Runtime/Core/Utilities/QueltStr.h"
#include "Tools/GameBuilder/GameBuilder.h"

#include <vector>

class MultiSceneGame
{
public:
    explicit MultiSceneGame(const std::vector<QueltStr>& scenePaths);
    MultiSceneGame(const MultiSceneGame&) = delete;
    MultiSceneGame& operator=(const MultiSceneGame&) = delete;

    int GetSceneCount() const { return int(m_Scenes.size()); }
    GameBuilder& GetBuilder() { return m_Builder; }

    // A root game object of the scene, with a Transform; placed with its
    // descendants (made with GetBuilder().CreateGameObject(name, parent)) in
    // file order of the roots.
    Quelt::GameObject& AddRoot(int sceneIndex, const char* name);
    // Any other object stored in the scene file (a level manager, ...).
    Object* AddSceneObject(int sceneIndex, int classID);
    // An object of the scene's shared assets file, listed in its PreloadData
    // when preload is set.
    Object* AddSharedAsset(int sceneIndex, int classID, bool preload);

    bool Write(const char* folder, QueltStr* error = nullptr);

private:
    struct Scene
    {
        std::vector<Quelt::GameObject*> roots;
    };

    GameBuilder m_Builder;
    std::vector<QueltStr> m_ScenePaths;
    std::vector<Scene> m_Scenes;
    bool m_Written = false;
};
