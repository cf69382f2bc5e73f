#include "Tools/GameBuilder/NavMeshWriter.h"

#include "Runtime/Navigation/NavMeshData.h"
#include "Runtime/Navigation/NavMeshSettings.h"
#include "Tools/GameBuilder/GameBuilder.h"
#include "Tools/GameBuilder/SceneManagersWriter.h"

namespace
{
// What the grid bake does not vary: agents two units tall that step up 0.4.
constexpr float kWalkableHeight = 2.0f;
constexpr float kWalkableClimb = 0.4f;
} // namespace

void PlaceSceneNavMesh(GameBuilder& builder, const QueltStr& sceneFile, const BakedNavMesh& baked)
{
    NavMeshData& data = *static_cast<NavMeshData*>(builder.CreateObject(ClassID(NavMeshData)));
    data.SetName("NavMesh");
    NavMeshParams params;
    params.tileSize = baked.settings.tileSize;
    params.walkableHeight = kWalkableHeight;
    params.walkableRadius = baked.settings.agentRadius;
    params.walkableClimb = kWalkableClimb;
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
