#pragma once
// The per-scene managers a scene description may give: its render settings
// ("render"), lightmap settings ("lightmap") and occlusion settings
// ("occlusion"), each made with its defaults, given the described fields and
// stored in the scene's file. Main thread; the engine must be started.

#include "Runtime/Core/Utilities/QueltStr.h"

#include <cstddef>

class GameBuilder;
class Object;

struct SceneManagerKind
{
    const char* key;
    int classID;
};

// The kinds in the order they are stored.
const SceneManagerKind* GetSceneManagerKinds(size_t& count);

// A new manager of the class with its defaults, placed in the scene's file.
Object& PlaceSceneManager(GameBuilder& builder, const QueltStr& sceneFile, int classID);
