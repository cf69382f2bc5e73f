#pragma once
// A described scene's baked navigation mesh as the engine stores it: one
// NavMeshData with the bake's tiles and parameters, and the scene's
// NavMeshSettings naming it, both in the scene's file. Main thread; the
// engine must be started.

#include "Runtime/Core/Utilities/QueltStr.h"
#include "Tools/GameBuilder/NavMeshBake.h"

class GameBuilder;

void PlaceSceneNavMesh(GameBuilder& builder, const QueltStr& sceneFile, const BakedNavMesh& baked);
