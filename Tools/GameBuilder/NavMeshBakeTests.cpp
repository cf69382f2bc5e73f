#include "Tools/GameBuilder/NavMeshBake.h"
#include "Runtime/Core/SanitizerBuild.h"

#include "Runtime/Navigation/NavMesh.h"
#include "Runtime/Navigation/NavMeshQuery.h"
#include "Tests/Support/Navigation/NavMeshTestMeshes.h"
#include "Tests/Support/Navigation/ShortestRoutes.h"
#include "Tools/GameBuilder/CommandRunForTests.h"
#include "Tools/GameBuilder/DescriptionError.h"

#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{
rapidjson::Document Parse(const std::string& text)
{
    rapidjson::Document d;
    d.Parse(text.c_str());
    return d;
}

// The baked tiles loaded into a mesh, as the navigation manager loads them.
struct BakedMesh
{
    explicit BakedMesh(const std::string& json)
        : baked(BakeNavMeshFromDescription(Parse(json), "$.nm")),
          mesh(MakeNavMeshParams(baked.settings.tileSize, baked.settings.cellSize, baked.settings.agentRadius,
                                 baked.walkableClimb))
    {
        for (const NavBakedTile& t : baked.tiles)
            EXPECT_EQ(kNavMeshSuccess, mesh.Add(t.data)) << "tile " << t.x << ", " << t.y;
    }
    BakedNavMesh baked;
    TestNavMesh mesh;
};

using shortest_routes::Box;

const float* Vertex(const NavMeshTile& tile, const NavMeshPoly& poly, int i)
{
    return &tile.verts[poly.verts[i] * 3];
}

double PolyArea(const NavMeshTile& tile, const NavMeshPoly& poly)
{
    double twice = 0;
    for (int i = 0; i < poly.vertCount; ++i)
    {
        const float* a = Vertex(tile, poly, i);
        const float* b = Vertex(tile, poly, (i + 1) % poly.vertCount);
        twice += double(a[0]) * b[2] - double(b[0]) * a[2];
    }
    return std::fabs(twice) / 2;
}

double TriangleArea(const float* a, const float* b, const float* c)
{
    return std::fabs((double(b[0]) - a[0]) * (double(c[2]) - a[2]) - (double(c[0]) - a[0]) * (double(b[2]) - a[2])) / 2;
}

// A detail triangle's corner: a polygon vertex, or one of its own.
const float* DetailVertex(const NavMeshTile& tile, const NavMeshPoly& poly, const NavMeshDetailMesh& detail, int index)
{
    return index < poly.vertCount ? Vertex(tile, poly, index)
                                  : &tile.detailVerts[(detail.vertBase + index - poly.vertCount) * 3];
}

// What every baked tile must hold whatever the layout: convex polygons of at
// most six vertices in stored winding, every vertex at the described height,
// detail meshes that cover their polygon exactly. Returns the walkable area.
double CheckTiles(const NavMesh& mesh, float height)
{
    double area = 0;
    for (int t = 0; t < mesh.GetMaxTiles(); ++t)
    {
        const NavMeshTile& tile = *mesh.GetTile(t);
        if (tile.header == nullptr)
            continue;
        for (int p = 0; p < tile.header->polyCount; ++p)
        {
            const NavMeshPoly& poly = tile.polys[p];
            EXPECT_GE(poly.vertCount, 3);
            EXPECT_LE(poly.vertCount, 6);
            EXPECT_EQ(1u, poly.flags);
            for (int j = 0; j < poly.vertCount; ++j)
            {
                const float* vj = Vertex(tile, poly, j);
                const float* vi = Vertex(tile, poly, (j + 1) % poly.vertCount);
                EXPECT_EQ(height, vj[1]) << "tile " << t << " poly " << p;
                for (int k = 0; k < poly.vertCount; ++k)
                {
                    const float* q = Vertex(tile, poly, k);
                    EXPECT_LE((q[2] - vj[2]) * (vi[0] - vj[0]), (vi[2] - vj[2]) * (q[0] - vj[0]) + 1e-4f)
                        << "tile " << t << " poly " << p << " is not convex in stored winding";
                }
            }
            const NavMeshDetailMesh& detail = tile.detailMeshes[p];
            double detailArea = 0;
            for (int k = 0; k < detail.triCount; ++k)
            {
                const uint16_t* tri = &tile.detailTris[(detail.triBase + k) * 4];
                detailArea +=
                    TriangleArea(DetailVertex(tile, poly, detail, tri[0]), DetailVertex(tile, poly, detail, tri[1]),
                                 DetailVertex(tile, poly, detail, tri[2]));
            }
            for (int k = 0; k < detail.vertCount; ++k)
                EXPECT_EQ(height, tile.detailVerts[(detail.vertBase + k) * 3 + 1]);
            const double polyArea = PolyArea(tile, poly);
            EXPECT_NEAR(polyArea, detailArea, 1e-4) << "tile " << t << " poly " << p;
            area += polyArea;
        }
    }
    return area;
}

// 8 x 8 walkable at height 1, a box of 1 x 2 grown by 0.5 to 2 x 3: four
// tiles of 4 whose polygons cover 64 - 6 square units. (The grid bake that
// came before made one polygon a cell, 58 of them; a polygon count says
// nothing of a mesh that merges cells.)
TEST(NavMeshBake, ADescribedNavMeshBakesIntoTilesTheMeshAccepts)
{
    BakedMesh m(R"({"tileSize": 4, "cellSize": 1, "agentRadius": 0.5,
        "walkable": [{"min": [0, 0], "max": [8, 8], "height": 1}],
        "blocked": [{"min": [2.5, 2.5], "max": [3.5, 4.5]}]})");
    ASSERT_EQ(4u, m.baked.tiles.size());
    for (const NavBakedTile& t : m.baked.tiles)
        EXPECT_NE(nullptr, m.mesh->GetTileAt(1, t.x, t.y));
    EXPECT_NEAR(64.0 - 6.0, CheckTiles(m.mesh.Mesh(), 1.0f), 1e-3);
}

// Edges between cells are resolved to the cell: a grown box whose sides fall
// inside cells blocks every cell its interior overlaps (never less, so that
// no path cuts its corner), and a rectangle walks every cell its interior
// overlaps.
TEST(NavMeshBake, EdgesInsideCellsTakeWholeCells)
{
    struct Case
    {
        const char* name;
        const char* json;
        double area;
    };
    const Case cases[] = {
        // Grown to 2.2..3.8 x 2.2..4.3: blocks 2..4 x 2..4.5.
        {"box", R"({"tileSize": 4, "cellSize": 0.5, "agentRadius": 0.1,
            "walkable": [{"min": [0, 0], "max": [6, 6], "height": 0}],
            "blocked": [{"min": [2.3, 2.3], "max": [3.7, 4.2]}]})",
         36.0 - 2.0 * 2.5},
        {"rectangle", R"({"tileSize": 4, "cellSize": 0.5,
            "walkable": [{"min": [0.2, 0], "max": [5.6, 3], "height": 0}]})",
         6.0 * 3.0},
        // Touching its far side only: no cell of the next column.
        {"rectangle ending on a cell edge", R"({"tileSize": 4, "cellSize": 0.5,
            "walkable": [{"min": [0, 0], "max": [4, 3], "height": 0}]})",
         4.0 * 3.0},
    };
    for (const Case& c : cases)
    {
        BakedMesh m(c.json);
        EXPECT_NEAR(c.area, CheckTiles(m.mesh.Mesh(), 0.0f), 1e-3) << c.name;
    }
}

// Two floors side by side: a step within the climb (0.4) joins them, a
// higher one does not; floors stacked closer than an agent is tall cover
// the lower one.
TEST(NavMeshBake, StepsWithinTheClimbJoinFloors)
{
    struct Case
    {
        const char* name;
        float step;
        bool joined;
    };
    const Case cases[] = {{"level", 0.0f, true},
                          {"a step of 0.3", 0.3f, true},
                          {"a step of 0.6", 0.6f, false},
                          {"a wall of 3", 3.0f, false}};
    for (const Case& c : cases)
    {
        const std::string json = R"({"tileSize": 4, "cellSize": 0.5, "walkable": [
            {"min": [0, 0], "max": [4, 4], "height": 0}, {"min": [4, 0], "max": [8, 4], "height": )" +
                                 std::to_string(c.step) + "}]}";
        BakedMesh m(json);
        std::unique_ptr<NavMeshQuery, void (*)(NavMeshQuery*)> query(CreateNavMeshQuery(&m.mesh.Mesh(), 1024),
                                                                     DestroyNavMeshQuery);
        const float a[3] = {1, 0, 2}, b[3] = {7, c.step, 2}, extents[3] = {0.5f, 0.5f, 0.5f};
        NavMeshPolyRef from = 0, to = 0;
        float snapped[3];
        query->FindNearestPoly(a, extents, QueryFilter(), &from, snapped);
        query->FindNearestPoly(b, extents, QueryFilter(), &to, snapped);
        ASSERT_NE(0u, from) << c.name;
        ASSERT_NE(0u, to) << c.name;
        EXPECT_EQ(c.step, snapped[1]) << c.name;
        query->InitSlicedFindPath(from, to, a, b, QueryFilter());
        query->UpdateSlicedFindPath(65535, nullptr);
        int count = 0;
        EXPECT_EQ(c.joined, query->FinalizeSlicedFindPath(&count) == kNavMeshSuccess) << c.name;
    }
    // The upper floor, 1 over the lower, leaves the lower walkable only
    // beside it.
    BakedMesh stacked(R"({"tileSize": 4, "cellSize": 0.5, "walkable": [
        {"min": [0, 0], "max": [4, 4], "height": 0}, {"min": [0, 0], "max": [2, 4], "height": 1}]})");
    double areas[2] = {0, 0};
    const NavMeshTile& tile = *stacked.mesh->GetTileAt(1, 0, 0);
    for (int p = 0; p < tile.header->polyCount; ++p)
    {
        const float y = Vertex(tile, tile.polys[p], 0)[1];
        ASSERT_TRUE(y == 0.0f || y == 1.0f) << y;
        areas[int(y)] += PolyArea(tile, tile.polys[p]);
    }
    EXPECT_NEAR(8.0, areas[0], 1e-4);
    EXPECT_NEAR(8.0, areas[1], 1e-4);
}

// Shortest routes ---------------------------------------------------------------

using shortest_routes::Point2;

// The shortest route's length on the floor round the grown boxes.
double ShortestLength(Point2 start, Point2 goal, const std::vector<Box>& boxes, const Box& floor)
{
    return shortest_routes::RouteLength(shortest_routes::ShortestRoute(start, goal, boxes, &floor));
}

struct QueryDeleter
{
    void operator()(NavMeshQuery* q) const { DestroyNavMeshQuery(q); }
};

// The search and the string pulling, as a path request runs them; the
// length of the pulled corners in the ground plane, or -1 without a whole
// path to the goal.
double PulledLength(NavMeshQuery& query, Point2 a, Point2 b, float y)
{
    const float start[3] = {float(a.x), y, float(a.z)}, end[3] = {float(b.x), y, float(b.z)};
    const float extents[3] = {0.5f, 1.0f, 0.5f};
    NavMeshPolyRef s = 0, e = 0;
    float snapped[3];
    query.FindNearestPoly(start, extents, QueryFilter(), &s, snapped);
    query.FindNearestPoly(end, extents, QueryFilter(), &e, snapped);
    if (s == 0 || e == 0)
        return -1;
    NavMeshStatus status = query.InitSlicedFindPath(s, e, start, end, QueryFilter());
    if (NavMeshStatusInProgress(status))
        query.UpdateSlicedFindPath(65535, nullptr);
    int count = 0;
    status = query.FinalizeSlicedFindPath(&count);
    if (status != kNavMeshSuccess)
        return -1;
    std::vector<NavMeshPolyRef> path(std::max(count, 1));
    int written = 0;
    query.GetPathResult(path.data(), &written, count);
    float corners[64 * 3];
    int cornerCount = 0;
    query.FindStraightPath(start, end, path.data(), written, corners, nullptr, nullptr, &cornerCount, 64);
    double length = 0;
    for (int i = 1; i < cornerCount; ++i)
        length +=
            std::hypot(double(corners[i * 3]) - corners[i * 3 - 3], double(corners[i * 3 + 2]) - corners[i * 3 - 1]);
    if (cornerCount < 2 || std::hypot(corners[cornerCount * 3 - 3] - b.x, corners[cornerCount * 3 - 1] - b.z) > 1e-4)
        return -1;
    return length;
}

// Paths found and pulled on baked meshes against the shortest route round
// the grown boxes, both ways: within 2%, and never shorter (a shorter one
// cuts through a box). The floors are 12 x 10 in cells of 0.5 and tiles of
// 4; the boxes' grown sides fall on cell edges. The ties (the box and the
// diagonals across open floor) are the cases where a search over many equal
// corridors bends its pulled path.
TEST(NavMeshBakedPaths, PathsOnBakedMeshesFollowTheShortestRouteBothWays)
{
    const float y = 0.5f;
    const double radius = 0.25;
    const Box floor = {0, 0, 12, 10};
    struct Layout
    {
        const char* name;
        std::vector<Box> blocked;
    };
    const Layout layouts[] = {
        {"open floor", {}},
        {"one wall", {{5.75, 0, 6.25, 7.25}}},
        {"two walls", {{3.75, 0, 4.25, 6.75}, {7.75, 3.25, 8.25, 10}}},
        {"a box", {{4.75, 3.75, 7.25, 6.25}}},
    };
    struct Case
    {
        int layout;
        const char* name;
        Point2 a, b;
    };
    const Case cases[] = {
        {0, "diagonal across", {1, 1}, {11, 9}},       {0, "shallow", {0.5, 2}, {11.5, 3.2}},
        {1, "round the wall's end", {2, 2}, {10, 2}},  {1, "corner to corner", {2, 1}, {10, 9}},
        {2, "through the zigzag", {1, 1}, {11, 9}},    {2, "along the bottom", {2, 9}, {10, 1}},
        {3, "tie round either side", {2, 5}, {10, 5}}, {3, "tie across the diagonal", {3, 2}, {9, 8}},
        {3, "off centre", {2, 4}, {10, 7.5}},
    };
    double worst = 0;
    for (int l = 0; l < int(std::size(layouts)); ++l)
    {
        const Layout& layout = layouts[l];
        std::string json = R"({"tileSize": 4, "cellSize": 0.5, "agentRadius": 0.25,
            "walkable": [{"min": [0, 0], "max": [12, 10], "height": 0.5}], "blocked": [)";
        std::vector<Box> grown;
        for (size_t i = 0; i < layout.blocked.size(); ++i)
        {
            const Box& b = layout.blocked[i];
            json += (i ? ", " : "") + std::string("{\"min\": [") + std::to_string(b.minX) + ", " +
                    std::to_string(b.minZ) + "], \"max\": [" + std::to_string(b.maxX) + ", " + std::to_string(b.maxZ) +
                    "]}";
            grown.push_back({b.minX - radius, b.minZ - radius, b.maxX + radius, b.maxZ + radius});
        }
        json += "]}";
        BakedMesh m(json);
        std::unique_ptr<NavMeshQuery, QueryDeleter> query(CreateNavMeshQuery(&m.mesh.Mesh(), 4096));
        ASSERT_NE(nullptr, query);
        for (const Case& c : cases)
        {
            if (c.layout != l)
                continue;
            for (int way = 0; way < 2; ++way)
            {
                const Point2 from = way ? c.b : c.a, to = way ? c.a : c.b;
                const double shortest = ShortestLength(from, to, grown, floor);
                const double pulled = PulledLength(*query, from, to, y);
                const std::string at = std::string(layout.name) + ", " + c.name + (way ? ", back" : ", there");
                ASSERT_GT(pulled, 0) << at << ": no whole path";
                EXPECT_GE(pulled, shortest - 1e-3) << at;
                EXPECT_LE(pulled, shortest * 1.02) << at << ": " << pulled << " for a shortest " << shortest;
                worst = std::max(worst, pulled / shortest);
            }
        }
    }
    RecordProperty("worstRatioToShortest", std::to_string(worst));
}

// Hostile descriptions ------------------------------------------------------------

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
        {"cell size 0", R"({"tileSize": 4, "cellSize": 0})", "$.nm.cellSize: expects a number above 0"},
        {"cell size a float rounds to 0", R"({"tileSize": 4, "cellSize": 1e-300})",
         "$.nm.cellSize: expects a number above 0 that a float holds"},
        {"cell size too small for a tile", R"({"tileSize": 4, "cellSize": 1e-30})",
         "$.nm.tileSize: expects at most 128 cells a side"},
        {"huge tiles", R"({"tileSize": 1000, "cellSize": 1})", "$.nm.tileSize: expects at most 128 cells a side"},
        {"rectangle without max", R"({"tileSize": 4, "walkable": [{"min": [0, 0]}]})",
         "$.nm.walkable[0]: has no \"max\""},
        {"empty rectangle", R"({"tileSize": 4, "walkable": [{"min": [2, 0], "max": [2, 5]}]})",
         "$.nm.walkable[0]: expects max above min"},
        {"absurd area", R"({"tileSize": 1, "cellSize": 0.01, "walkable": [{"min": [0, 0], "max": [1000, 1000]}]})",
         "$.nm.walkable[0]: the walkable rectangles hold more than"},
        {"two million cells in rectangles apart",
         R"({"tileSize": 64, "cellSize": 1, "walkable": [{"min": [0, 0], "max": [1000, 1000]},
             {"min": [-5000, 0], "max": [-4000, 1000]}]})",
         "$.nm.walkable[1]: the walkable rectangles hold more than"},
        {"far away", R"({"tileSize": 4, "walkable": [{"min": [0, 0], "max": [1e30, 1]}]})",
         "$.nm.walkable[0].max: expects coordinates within 1e6"},
        {"point as text", R"({"tileSize": 4, "blocked": [{"min": "a", "max": [1, 1]}]})",
         "$.nm.blocked[0].min: expects [x, z]"},
        {"a wall covering everything",
         R"({"tileSize": 4, "walkable": [{"min": [0, 0], "max": [8, 8]}, {"min": [20, 0], "max": [24, 2]}],
             "blocked": [{"min": [-1, -1], "max": [30, 9]}]})",
         "$.nm.blocked: the blocked boxes, grown by the agent radius, leave nothing walkable"},
        {"a radius that swallows the floor",
         R"({"tileSize": 4, "agentRadius": 1e5, "walkable": [{"min": [0, 0], "max": [8, 8]}],
             "blocked": [{"min": [100, 100], "max": [100, 100]}]})",
         "$.nm.blocked: the blocked boxes, grown by the agent radius, leave nothing walkable"},
        // A tile of one cell voxelises a rim of three cells round it: too many
        // columns for the cells walked.
        {"a million tiles of one cell", R"({"tileSize": 0.5, "cellSize": 0.5,
             "walkable": [{"min": [0, 0], "max": [500, 500]}]})",
         "$.nm.tileSize: the walkable rectangles reach 1.002e+06 tiles of 1 x 1 cells, more than the bake "
         "voxelises with their rims (8388608 columns): use larger tiles"},
        {"floors too far apart under one tile", R"({"tileSize": 4, "walkable": [
             {"min": [0, 0], "max": [4, 2], "height": 0}, {"min": [0, 2], "max": [4, 4], "height": 900}]})",
         "$.nm.walkable: the walkable heights under tile 0, 0 differ by more than 800"},
    };
    for (const Case& c : cases)
    {
        const rapidjson::Document d = Parse(c.json);
        ASSERT_FALSE(d.HasParseError()) << c.name;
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

// Boxes by the thousand: each one visits the tiles it reaches, so their
// visits and the cells they mark are counted and refused before any tile is
// baked, in a moment.
TEST(NavMeshBake, CrowdsOfBoxesAreRefusedBeforeTheBake)
{
    struct Case
    {
        const char* name;
        int count;
        const char* box;
    };
    const Case cases[] = {
        // 256 tiles of 64 x 64 cells, each box marking all of them.
        {"boxes over every tile", 200, R"({"min": [-10, -10], "max": [510, 510]})"},
        // Beyond the floor, yet each reaching across every tile's column.
        {"boxes along the whole x axis", 70000, R"({"min": [-900000, 2000], "max": [900000, 2001]})"},
    };
    const char* messages[] = {"$.nm.blocked: the walkable rectangles and blocked boxes reach their tiles more often "
                              "than the bake voxelises",
                              "$.nm.blocked: the walkable rectangles and blocked boxes reach more than 16777216 tiles "
                              "in all"};
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const Case& c = cases[i];
        std::string json = R"({"tileSize": 32, "cellSize": 0.5,
            "walkable": [{"min": [0, 0], "max": [500, 500]}], "blocked": [)";
        for (int k = 0; k < c.count; ++k)
            json += (k ? ", " : "") + std::string(c.box);
        json += "]}";
        const rapidjson::Document d = Parse(json);
        const auto began = std::chrono::steady_clock::now();
        try
        {
            BakeNavMeshFromDescription(d, "$.nm");
            ADD_FAILURE() << c.name << ": no fault";
        }
        catch (const DescriptionError& e)
        {
            EXPECT_NE(std::string::npos, std::string(e.what()).find(messages[i])) << c.name << ": " << e.what();
        }
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count(), 60.0) << c.name;
    }
}

// JSON text holds no NaN; a document made in code can.
TEST(NavMeshBake, NotANumberIsRefusedWhereverItStands)
{
    const char* places[] = {"tileSize", "cellSize", "agentRadius", "height", "min", "boxMax"};
    for (const char* place : places)
    {
        rapidjson::Document d = Parse(R"({"tileSize": 4, "cellSize": 0.5, "agentRadius": 0.25,
                      "walkable": [{"min": [0, 0], "max": [8, 8], "height": 0}],
                      "blocked": [{"min": [2, 2], "max": [3, 3]}]})");
        const double nan = std::numeric_limits<double>::quiet_NaN();
        rapidjson::Value& rect = d["walkable"][0];
        const std::string name = place;
        if (name == "height")
            rect["height"].SetDouble(nan);
        else if (name == "min")
            rect["min"][1].SetDouble(nan);
        else if (name == "boxMax")
            d["blocked"][0]["max"][0].SetDouble(nan);
        else
            d[place].SetDouble(nan);
        EXPECT_THROW(BakeNavMeshFromDescription(d, "$.nm"), DescriptionError) << place;
    }
}

// Tiles of a millionth: the far box's tile range lies beyond any int
// arithmetic on its coordinates, and beyond the floor.
TEST(NavMeshBake, AFarBoxOverTinyTilesBlocksNothing)
{
    BakedMesh m(R"({"tileSize": 0.000004, "cellSize": 0.000001,
        "walkable": [{"min": [0, 0], "max": [0.00002, 0.00001], "height": 0}],
        "blocked": [{"min": [-900000, 900000], "max": [900000, 900000]}]})");
    EXPECT_EQ(5u * 3u, m.baked.tiles.size());
    EXPECT_NEAR(2e-10, CheckTiles(m.mesh.Mesh(), 0.0f), 1e-12);
}

// A floor of a million cells: bounded in tiles and in time (a second or so
// here, far less than a build's time budget under the sanitizers).
TEST(NavMeshBake, AMillionCellFloorBakesInBoundedTiles)
{
    const auto began = std::chrono::steady_clock::now();
    BakedMesh m(R"({"tileSize": 32, "cellSize": 0.5, "agentRadius": 0.5,
        "walkable": [{"min": [0, 0], "max": [500, 500], "height": 0}],
        "blocked": [{"min": [100, 100], "max": [101, 400]}]})");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    // 500 / 32 rounds up to 16 tiles a side.
    EXPECT_EQ(16u * 16u, m.baked.tiles.size());
    size_t bytes = 0;
    for (const NavBakedTile& t : m.baked.tiles)
        bytes += t.data.size();
    EXPECT_LT(bytes, size_t(16) << 20);
    EXPECT_NEAR(500.0 * 500.0 - 2.0 * 301.0, CheckTiles(m.mesh.Mesh(), 0.0f), 1.0);
    EXPECT_LT(seconds, 120.0);
}
#if !defined(QUELT_THREAD_SANITIZER)
// The builder makes the scene's agents where no navigation data is loaded
// (it writes the data, never loads it): a good build of navigation games
// says nothing all the same.
TEST(NavMeshBake, NavigationGamesBuildWithoutAWord)
{
    const std::string games = std::string(QUELT_SOURCE_DIR) + "/Tools/GameBuilder/TestGames/";
    for (const std::string& description : {games + "Checked/NavigationRoutes.json", games + "NavMeshWalk/Game.json"})
    {
        TestFolder folder;
        const CommandRun run = RunBuilderProgram(folder, {"build", description, folder / "Game_Data"});
        EXPECT_EQ(0, run.code) << description << run.err;
        EXPECT_EQ("", run.out) << description;
        EXPECT_EQ("", run.err) << description;
    }
}
#endif
} // namespace
