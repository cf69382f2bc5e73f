#include "Tools/GameBuilder/NavMeshBake.h"

#include "Runtime/Navigation/NavMesh.h"
#include "Tools/GameBuilder/DescriptionError.h"

#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <string>

namespace
{
rapidjson::Document Parse(const std::string& text)
{
    rapidjson::Document d;
    d.Parse(text.c_str());
    return d;
}

// 8 x 8 walkable at height 1, a box of 1 x 2 grown by 0.5 to 2 x 3 cells of 1:
// 64 - 6 cells in four tiles of 4.
TEST(NavMeshBake, ADescribedNavMeshBakesIntoTilesTheMeshAccepts)
{
    const rapidjson::Document d = Parse(R"({"tileSize": 4, "cellSize": 1, "agentRadius": 0.5,
        "walkable": [{"min": [0, 0], "max": [8, 8], "height": 1}],
        "blocked": [{"min": [2.5, 2.5], "max": [3.5, 4.5]}]})");
    const BakedNavMesh baked = BakeNavMeshFromDescription(d, "$.scenes[0].settings.navmesh");
    ASSERT_EQ(4u, baked.tiles.size());
    NavMesh* mesh = CreateNavMesh();
    NavMeshParams params = {baked.settings.tileSize, 2.0f, baked.settings.agentRadius, 0.4f, baked.settings.cellSize};
    ASSERT_EQ(kNavMeshSuccess, mesh->Init(params));
    int polys = 0;
    for (const NavBakedTile& t : baked.tiles)
    {
        ASSERT_EQ(kNavMeshSuccess,
                  mesh->AddTile(const_cast<uint8_t*>(t.data.data()), int(t.data.size()), 0, 1, nullptr));
        const NavMeshTile* tile = mesh->GetTileAt(1, t.x, t.y);
        ASSERT_NE(nullptr, tile);
        polys += tile->header->polyCount;
        EXPECT_EQ(1.0f, tile->verts[1]);
    }
    EXPECT_EQ(64 - 6, polys);
    DestroyNavMesh(mesh);
}

TEST(NavMeshBake, FaultsNameTheirPlace)
{
    struct Case
    {
        const char* name;
        const char* json;
        const char* message;
    };
    const Case cases[] = {
        {"no tile size", R"({"walkable": []})", "$.nm: the navmesh has no \"tileSize\""},
        {"unknown key", R"({"tileSize": 4, "size": 3})", "$.nm.size: unknown key of the navmesh"},
        {"tile size not whole cells", R"({"tileSize": 1.2, "cellSize": 0.5})",
         "$.nm.tileSize: expects a whole number of cells"},
        {"negative cell size", R"({"tileSize": 4, "cellSize": -1})", "$.nm.cellSize: expects a number above"},
        {"huge tiles", R"({"tileSize": 1000, "cellSize": 1})", "$.nm.tileSize: expects at most 128 cells a side"},
        {"rectangle without max", R"({"tileSize": 4, "walkable": [{"min": [0, 0]}]})",
         "$.nm.walkable[0]: has no \"max\""},
        {"empty rectangle", R"({"tileSize": 4, "walkable": [{"min": [2, 0], "max": [2, 5]}]})",
         "$.nm.walkable[0]: expects max above min"},
        {"absurd area", R"({"tileSize": 1, "cellSize": 0.01, "walkable": [{"min": [0, 0], "max": [1000, 1000]}]})",
         "$.nm.walkable[0]: the walkable rectangles hold more than"},
        {"far away", R"({"tileSize": 4, "walkable": [{"min": [0, 0], "max": [1e30, 1]}]})",
         "$.nm.walkable[0].max: expects coordinates within 1e6"},
        {"point as text", R"({"tileSize": 4, "blocked": [{"min": "a", "max": [1, 1]}]})",
         "$.nm.blocked[0].min: expects [x, z]"},
    };
    for (const Case& c : cases)
    {
        const rapidjson::Document d = Parse(c.json);
        try
        {
            BakeNavMeshFromDescription(d, "$.nm");
            ADD_FAILURE() << c.name << ": no fault";
        }
        catch (const DescriptionError& e)
        {
            EXPECT_NE(std::string::npos, std::string(e.what()).find(c.message)) << c.name << ": " << e.what();
        }
    }
}
} // namespace
