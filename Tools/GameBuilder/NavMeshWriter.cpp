/*
 * Copies a finished bake into one NavMeshData and hands that object to the scene's
 * NavMeshSettings. The parameters and tiles are filled in before the object is placed in the
 * scene's file, and the settings manager is given its address last.
 */
#include "Tools/GameBuilder/NavMeshWriter.h"

#include "Runtime/Navigation/NavMeshData.h"
#include "Runtime/Navigation/NavMeshSettings.h"
#include "Tools/GameBuilder/GameBuilder.h"
#include "Tools/GameBuilder/SceneManagersWriter.h"

void PlaceSceneNavMesh(GameBuilder& builder, const QueltStr& sceneFile, const BakedNavMesh& baked)
{
    NavMeshData& data = *static_cast<NavMeshData*>(builder.CreateObject(ClassID(NavMeshData)));
    data.SetName("NavMesh");
    NavMeshParams params;
    params.tileSize = baked.settings.tileSize;
    // Height and climb are taken from the bake itself, while the sizes around them come from its
    // settings.
    params.walkableHeight = baked.walkableHeight;
    params.walkableRadius = baked.settings.agentRadius;
    params.walkableClimb = baked.walkableClimb;
    params.cellSize = baked.settings.cellSize;
    data.SetNavMeshParams(params);
    for (const NavBakedTile& tile : baked.tiles)
    {
        NavMeshTileData stored;
        stored.m_MeshData.assign(tile.data.begin(), tile.data.end());
        data.GetNavMeshTiles().push_back(std::move(stored));
    }
    builder.Place(sceneFile.c_str(), data);
    NavMeshSettings& settings =
        static_cast<NavMeshSettings&>(PlaceSceneManager(builder, sceneFile, ClassID(NavMeshSettings)));
    settings.SetNavMeshData(&data);
}
