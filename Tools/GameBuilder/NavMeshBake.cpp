#include "Tools/GameBuilder/NavMeshBake.h"

#include "Tools/GameBuilder/DescriptionError.h"
#include "Tools/GameBuilder/DescriptionValues.h"

#include <Recast.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <map>
#include <sstream>
#include <utility>

namespace
{
// Whole meshes stay small enough to bake in a moment and for every tile's
// polygons and vertices to fit 16-bit indices.
constexpr double kMaxBakeCells = 1 << 20;
constexpr double kMaxCellsPerTileSide = 128;
constexpr double kMaxCoordinate = 1e6;
// Each tile is voxelised with a rim of cells from its neighbours, so that
// the contours of neighbouring tiles meet on the shared edge; small tiles
// pay for that rim many times over, and the columns voxelised in all are
// bounded too.
constexpr int kNavBakeBorderCells = 3;
constexpr double kMaxBakeColumns = 1 << 23;
// What the rectangles and boxes add to the tiles they reach: visits, and
// cells voxelised or marked.
constexpr double kMaxBakeTileVisits = 1 << 24;
constexpr double kMaxBakeWork = 1 << 27;
// Heights are voxelised in tenths; a span's height field holds 13 bits.
constexpr float kNavBakeCellHeight = 0.1f;
constexpr float kMaxTileHeightRange = 800.0f;
// Below half a cell, so that no corner of a grown box is simplified away.
constexpr float kNavBakeContourError = 0.4f;
// Regions below this many cells merge into a neighbour: fewer, larger
// polygons. Islands of any size are kept.
constexpr int kNavBakeMergeRegionCells = 400;
constexpr int kNavMaxVertsPerPoly = 6;
constexpr int kNavMaxTilePolys = 0x7FFF;

std::string NumberText(double v)
{
    std::ostringstream text;
    text << v;
    return text.str();
}

float Number(const rapidjson::Value& object, const char* key, const std::string& path, float fallback, bool required,
             double least, bool leastIncluded)
{
    const rapidjson::Value* value = DescriptionMember(object, key);
    const std::string at = DescriptionMemberPath(path, key);
    if (value == nullptr)
    {
        if (required)
            FailDescription(path, std::string("the navmesh has no \"") + key + "\"");
        return fallback;
    }
    if (!value->IsNumber())
        FailDescription(at, "expects a number");
    const double v = value->GetDouble();
    if (!std::isfinite(v) || v > kMaxCoordinate || v < -kMaxCoordinate || (leastIncluded ? v < least : v <= least))
        FailDescription(at, std::string("expects a number ") + (leastIncluded ? "at least " : "above ") +
                                NumberText(least) + " and at most 1e6");
    // A size that the float it is kept in rounds to its bound is no size.
    if (!leastIncluded && float(v) <= float(least))
        FailDescription(at, "expects a number above " + NumberText(least) + " that a float holds");
    return float(v);
}

void Point(const rapidjson::Value& object, const char* key, const std::string& path, float& x, float& z)
{
    const rapidjson::Value* value = DescriptionMember(object, key);
    const std::string at = DescriptionMemberPath(path, key);
    if (value == nullptr)
        FailDescription(path, std::string("has no \"") + key + "\"");
    if (!value->IsArray() || value->Size() != 2 || !(*value)[0].IsNumber() || !(*value)[1].IsNumber())
        FailDescription(at, "expects [x, z]");
    const double vx = (*value)[0].GetDouble(), vz = (*value)[1].GetDouble();
    if (!std::isfinite(vx) || !std::isfinite(vz) || std::fabs(vx) > kMaxCoordinate || std::fabs(vz) > kMaxCoordinate)
        FailDescription(at, "expects coordinates within 1e6");
    x = float(vx);
    z = float(vz);
}

const rapidjson::Value* ArrayOrNull(const rapidjson::Value& object, const char* key, const std::string& path)
{
    const rapidjson::Value* value = DescriptionMember(object, key);
    if (value != nullptr && !value->IsArray())
        FailDescription(DescriptionMemberPath(path, key), "expects an array");
    return value;
}
struct NavRecastFree
{
    void operator()(rcHeightfield* p) const { rcFreeHeightField(p); }
    void operator()(rcCompactHeightfield* p) const { rcFreeCompactHeightfield(p); }
    void operator()(rcContourSet* p) const { rcFreeContourSet(p); }
    void operator()(rcPolyMesh* p) const { rcFreePolyMesh(p); }
    void operator()(rcPolyMeshDetail* p) const { rcFreePolyMeshDetail(p); }
};
template <typename T> using NavRecastPtr = std::unique_ptr<T, NavRecastFree>;

// Tile column or row of a coordinate; tiles start at world 0. Held within
// 2^30 either way: a far box over tiny tiles lies past every baked tile.
int NavTileIndex(float v, float tileSize)
{
    return int(std::clamp(std::floor(double(v) / tileSize), -1073741824.0, 1073741824.0));
}

// The described height under a point of the mesh: voxel tops lie up to a
// cell height above the floor, while agents and queries expect the
// rectangle's own height. Of the rectangles within a cell of the point, the
// one nearest the voxel height wins.
float NavSurfaceHeight(const std::vector<NavBakeRect>& walkable, float cs, float x, float z, float voxelY)
{
    float best = voxelY, bestGap = 3.4e38f;
    for (const NavBakeRect& r : walkable)
        if (x >= r.minX - cs && x <= r.maxX + cs && z >= r.minZ - cs && z <= r.maxZ + cs &&
            std::fabs(r.height - voxelY) < bestGap)
        {
            bestGap = std::fabs(r.height - voxelY);
            best = r.height;
        }
    return best;
}

// Recast's border directions (0 -x, 1 +z, 2 +x, 3 -z) as tile sides.
uint16_t NavPortalSide(uint16_t recastDir)
{
    static const uint16_t kSides[4] = {4, 2, 0, 6};
    return recastDir < 4 ? uint16_t(0x8000 | kSides[recastDir]) : 0;
}

// One tile: the rectangles and grown boxes near it voxelised with a rim of
// neighbouring cells, then Recast's regions, contours, polygons and detail
// meshes, written in the stored format. No tile when nothing in it is
// walkable.
bool BakeNavTileWithRecast(const std::vector<NavBakeRect>& walkable, const std::vector<NavBakeBox>& grown,
                           const BakedNavMesh& baked, int tx, int tz, const std::string& path, NavBakedTile& out)
{
    const NavBakeSettings& s = baked.settings;
    const float cs = s.cellSize, ch = kNavBakeCellHeight;
    const int cellsPerTile = int(std::lround(s.tileSize / cs));
    const int border = kNavBakeBorderCells;
    const int side = cellsPerTile + 2 * border;
    float bmin[3] = {tx * s.tileSize - border * cs, 0, tz * s.tileSize - border * cs};
    float bmax[3] = {(tx + 1) * s.tileSize + border * cs, 0, (tz + 1) * s.tileSize + border * cs};

    // Two triangles a rectangle, drawn in by a hair so that a cell that only
    // touches an edge stays out.
    std::vector<float> verts;
    std::vector<int> tris;
    float ymin = 3.4e38f, ymax = -3.4e38f;
    for (const NavBakeRect& r : walkable)
    {
        if (r.maxX <= bmin[0] || r.minX >= bmax[0] || r.maxZ <= bmin[2] || r.minZ >= bmax[2])
            continue;
        const float hair = cs * 1e-3f;
        const float x0 = std::max(r.minX, bmin[0]) + hair, x1 = std::min(r.maxX, bmax[0]) - hair;
        const float z0 = std::max(r.minZ, bmin[2]) + hair, z1 = std::min(r.maxZ, bmax[2]) - hair;
        if (!(x1 > x0 && z1 > z0))
            continue;
        const int base = int(verts.size() / 3);
        verts.insert(verts.end(), {x0, r.height, z0, x0, r.height, z1, x1, r.height, z1, x1, r.height, z0});
        tris.insert(tris.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
        ymin = std::min(ymin, r.height);
        ymax = std::max(ymax, r.height);
    }
    if (tris.empty())
        return false;
    if (ymax - ymin > kMaxTileHeightRange)
        FailDescription(DescriptionMemberPath(path, "walkable"),
                        "the walkable heights under tile " + std::to_string(tx) + ", " + std::to_string(tz) +
                            " differ by more than " + NumberText(kMaxTileHeightRange));
    bmin[1] = ymin - 1.0f;
    bmax[1] = ymax + baked.walkableHeight + 1.0f;

    // In whole tenths: 0.4 / 0.1 in floats falls a hair short of 4.
    const int walkableHeight = int(std::ceil(baked.walkableHeight / ch - 1e-3f));
    const int walkableClimb = int(std::floor(baked.walkableClimb / ch + 1e-3f));
    auto recastFailed = [&](const char* step)
    { FailDescription(path, std::string("the bake could not ") + step + " (out of memory)"); };
    rcContext context(false);
    NavRecastPtr<rcHeightfield> solid(rcAllocHeightfield());
    if (!solid || !rcCreateHeightfield(&context, *solid, side, side, bmin, bmax, cs, ch))
        recastFailed("make a heightfield");
    const std::vector<unsigned char> areas(tris.size() / 3, RC_WALKABLE_AREA);
    if (!rcRasterizeTriangles(&context, verts.data(), int(verts.size() / 3), tris.data(), areas.data(),
                              int(tris.size() / 3), *solid, walkableClimb))
        recastFailed("voxelise the walkable rectangles");
    // Floors stacked closer than an agent's height: the lower is covered.
    rcFilterWalkableLowHeightSpans(&context, walkableHeight, *solid);

    NavRecastPtr<rcCompactHeightfield> open(rcAllocCompactHeightfield());
    if (!open || !rcBuildCompactHeightfield(&context, walkableHeight, walkableClimb, *solid, *open))
        recastFailed("compact the heightfield");
    solid.reset();
    // A cell is blocked when a grown box's interior overlaps it: the box's
    // far faces drawn in by a hair, as the marking takes whole cells up to
    // and including the one the far face falls in.
    for (const NavBakeBox& b : grown)
    {
        if (b.maxX <= bmin[0] || b.minX >= bmax[0] || b.maxZ <= bmin[2] || b.minZ >= bmax[2])
            continue;
        const float hair = cs * 1e-3f;
        const float boxMin[3] = {std::max(b.minX, bmin[0]), bmin[1], std::max(b.minZ, bmin[2])};
        const float boxMax[3] = {std::min(b.maxX, bmax[0]) - hair, bmax[1], std::min(b.maxZ, bmax[2]) - hair};
        if (boxMax[0] > boxMin[0] && boxMax[2] > boxMin[2])
            rcMarkBoxArea(&context, boxMin, boxMax, RC_NULL_AREA, *open);
    }
    if (!rcBuildDistanceField(&context, *open))
        recastFailed("build the distance field");
    if (!rcBuildRegions(&context, *open, border, 0, kNavBakeMergeRegionCells))
        recastFailed("build regions");
    NavRecastPtr<rcContourSet> contours(rcAllocContourSet());
    if (!contours || !rcBuildContours(&context, *open, kNavBakeContourError, 0, *contours))
        recastFailed("build contours");
    if (contours->nconts == 0)
        return false;
    NavRecastPtr<rcPolyMesh> mesh(rcAllocPolyMesh());
    if (!mesh || !rcBuildPolyMesh(&context, *contours, kNavMaxVertsPerPoly, *mesh))
        recastFailed("build the polygon mesh");
    if (mesh->npolys == 0)
        return false;
    if (mesh->npolys > kNavMaxTilePolys || mesh->nverts > 0xFFFF)
        FailDescription(path, "tile " + std::to_string(tx) + ", " + std::to_string(tz) + " bakes into more than " +
                                  std::to_string(kNavMaxTilePolys) + " polygons");
    NavRecastPtr<rcPolyMeshDetail> detail(rcAllocPolyMeshDetail());
    if (!detail || !rcBuildPolyMeshDetail(&context, *mesh, *open, cs * 6, ch, *detail))
        recastFailed("build the detail mesh");

    NavTileSource source;
    source.x = tx;
    source.y = tz;
    source.bvTree = s.bvTree;
    const int nvp = mesh->nvp;
    for (int i = 0; i < mesh->nverts; ++i)
    {
        const unsigned short* v = &mesh->verts[i * 3];
        const float x = mesh->bmin[0] + v[0] * cs, z = mesh->bmin[2] + v[2] * cs;
        source.verts.insert(source.verts.end(),
                            {x, NavSurfaceHeight(walkable, cs, x, z, mesh->bmin[1] + v[1] * ch), z});
    }
    for (int i = 0; i < mesh->npolys; ++i)
    {
        const unsigned short* p = &mesh->polys[i * 2 * nvp];
        NavTileSourcePoly poly;
        for (int j = 0; j < nvp && p[j] != RC_MESH_NULL_IDX; ++j)
        {
            poly.verts.push_back(p[j]);
            const unsigned short n = p[nvp + j];
            poly.neis.push_back(n == RC_MESH_NULL_IDX ? 0
                                : (n & 0x8000)        ? NavPortalSide(uint16_t(n & 0xF))
                                                      : uint16_t(n + 1));
        }
        // Recast's single walkable area is the first of ours.
        poly.area = 0;
        poly.flags = 1;
        const unsigned int* dm = &detail->meshes[i * 4];
        const unsigned int vertBase = dm[0], vertCount = dm[1], triBase = dm[2], triCount = dm[3];
        // A detail mesh starts with its polygon's own vertices.
        for (unsigned int k = unsigned(poly.verts.size()); k < vertCount; ++k)
        {
            const float* v = &detail->verts[(vertBase + k) * 3];
            poly.detailVerts.insert(poly.detailVerts.end(),
                                    {v[0], NavSurfaceHeight(walkable, cs, v[0], v[2], v[1]), v[2]});
        }
        for (unsigned int t = 0; t < triCount; ++t)
        {
            const unsigned char* tri = &detail->tris[(triBase + t) * 4];
            poly.detailTris.insert(poly.detailTris.end(), {tri[0], tri[1], tri[2]});
        }
        source.polys.push_back(std::move(poly));
    }
    float lo = 3.4e38f, hi = -3.4e38f;
    for (size_t i = 1; i < source.verts.size(); i += 3)
    {
        lo = std::min(lo, source.verts[i]);
        hi = std::max(hi, source.verts[i]);
    }
    for (const NavTileSourcePoly& poly : source.polys)
        for (size_t i = 1; i < poly.detailVerts.size(); i += 3)
        {
            lo = std::min(lo, poly.detailVerts[i]);
            hi = std::max(hi, poly.detailVerts[i]);
        }
    source.bmin[0] = tx * s.tileSize;
    source.bmin[1] = lo;
    source.bmin[2] = tz * s.tileSize;
    source.bmax[0] = (tx + 1) * s.tileSize;
    source.bmax[1] = hi;
    source.bmax[2] = (tz + 1) * s.tileSize;
    // Sixteen steps a cell, unless the tile's extent would not fit 16 bits.
    const float extent = std::max({s.tileSize, hi - lo, 1e-6f});
    source.bvQuantFactor = std::min(16.0f / cs, 65000.0f / extent);
    out.x = tx;
    out.y = tz;
    out.data = WriteNavMeshTile(source);
    return true;
}

// The rectangles and grown boxes that reach one tile with its rim.
struct NavTileInputs
{
    std::vector<NavBakeRect> walkable;
    std::vector<NavBakeBox> grown;
};

// Every tile that a rectangle reaches, baked in order of row, then column.
// Each tile voxelises only what reaches it; the tiles, the rectangles' and
// boxes' visits to them and the cells they fill are counted before any is
// baked, so that no description makes the bake run away.
std::vector<NavBakedTile> BakeNavTilesWithRecast(const std::vector<NavBakeRect>& walkable,
                                                 const std::vector<NavBakeBox>& blocked, const BakedNavMesh& baked,
                                                 const std::string& path)
{
    const NavBakeSettings& s = baked.settings;
    const double cellsPerTile = std::round(s.tileSize / s.cellSize);
    const double columnsPerTile = (cellsPerTile + 2 * kNavBakeBorderCells) * (cellsPerTile + 2 * kNavBakeBorderCells);
    double tileCount = 0;
    for (const NavBakeRect& r : walkable)
        tileCount += double(NavTileIndex(r.maxX, s.tileSize) - NavTileIndex(r.minX, s.tileSize) + 1) *
                     double(NavTileIndex(r.maxZ, s.tileSize) - NavTileIndex(r.minZ, s.tileSize) + 1);
    if (tileCount * columnsPerTile > kMaxBakeColumns)
        FailDescription(DescriptionMemberPath(path, "tileSize"),
                        "the walkable rectangles reach " + NumberText(tileCount) + " tiles of " +
                            NumberText(cellsPerTile) + " x " + NumberText(cellsPerTile) +
                            " cells, more than the bake voxelises with their rims (" +
                            std::to_string(int64_t(kMaxBakeColumns)) + " columns): use larger tiles");
    // Keyed by row, then column.
    std::map<std::pair<int, int>, NavTileInputs> tiles;
    for (const NavBakeRect& r : walkable)
        for (int tz = NavTileIndex(r.minZ, s.tileSize); tz <= NavTileIndex(r.maxZ, s.tileSize); ++tz)
            for (int tx = NavTileIndex(r.minX, s.tileSize); tx <= NavTileIndex(r.maxX, s.tileSize); ++tx)
                tiles[{tz, tx}];

    const float rim = kNavBakeBorderCells * s.cellSize;
    double work = 0;
    auto count = [&](const char* key)
    {
        work += columnsPerTile;
        if (work > kMaxBakeWork)
            FailDescription(DescriptionMemberPath(path, key),
                            "the walkable rectangles and blocked boxes reach their tiles more often than the bake "
                            "voxelises (" +
                                std::to_string(int64_t(kMaxBakeWork)) + " cells in all): use larger tiles");
    };
    // Visits each baked tile that [x0, x1] x [z0, z1] reaches with the rim,
    // walking whichever is shorter: the range's tiles or the baked ones.
    double visits = 0;
    auto forEachTile = [&](float x0, float z0, float x1, float z1, const char* key, auto&& visit)
    {
        const int tx0 = NavTileIndex(x0 - rim, s.tileSize), tx1 = NavTileIndex(x1 + rim, s.tileSize);
        const int tz0 = NavTileIndex(z0 - rim, s.tileSize), tz1 = NavTileIndex(z1 + rim, s.tileSize);
        const double range = (double(tx1) - tx0 + 1) * (double(tz1) - tz0 + 1);
        visits += std::min(range, double(tiles.size()));
        if (visits > kMaxBakeTileVisits)
            FailDescription(DescriptionMemberPath(path, key),
                            "the walkable rectangles and blocked boxes reach more than " +
                                std::to_string(int64_t(kMaxBakeTileVisits)) + " tiles in all: use larger tiles");
        if (range < double(tiles.size()))
        {
            for (int tz = tz0; tz <= tz1; ++tz)
                for (int tx = tx0; tx <= tx1; ++tx)
                {
                    auto it = tiles.find({tz, tx});
                    if (it != tiles.end())
                        visit(it->second);
                }
        }
        else
            for (auto& t : tiles)
                if (t.first.first >= tz0 && t.first.first <= tz1 && t.first.second >= tx0 && t.first.second <= tx1)
                    visit(t.second);
    };
    for (const NavBakeRect& r : walkable)
        forEachTile(r.minX, r.minZ, r.maxX, r.maxZ, "walkable",
                    [&](NavTileInputs& in)
                    {
                        count("walkable");
                        in.walkable.push_back(r);
                    });
    for (const NavBakeBox& b : blocked)
    {
        const NavBakeBox g = {b.minX - s.agentRadius, b.minZ - s.agentRadius, b.maxX + s.agentRadius,
                              b.maxZ + s.agentRadius};
        forEachTile(g.minX, g.minZ, g.maxX, g.maxZ, "blocked",
                    [&](NavTileInputs& in)
                    {
                        count("blocked");
                        in.grown.push_back(g);
                    });
    }

    std::vector<NavBakedTile> out;
    for (const auto& t : tiles)
    {
        NavBakedTile tile;
        if (BakeNavTileWithRecast(t.second.walkable, t.second.grown, baked, t.first.second, t.first.first, path, tile))
            out.push_back(std::move(tile));
    }
    if (!walkable.empty() && out.empty())
        FailDescription(DescriptionMemberPath(path, "blocked"),
                        "the blocked boxes, grown by the agent radius, leave nothing walkable");
    return out;
}
} // namespace

BakedNavMesh BakeNavMeshFromDescription(const rapidjson::Value& navmesh, const std::string& path)
{
    CheckKeys(navmesh, path, {"tileSize", "cellSize", "agentRadius", "walkable", "blocked"}, "the navmesh");
    BakedNavMesh baked;
    NavBakeSettings& s = baked.settings;
    s.tileSize = Number(navmesh, "tileSize", path, 0, true, 0, false);
    s.cellSize = Number(navmesh, "cellSize", path, 0.5f, false, 0, false);
    s.agentRadius = Number(navmesh, "agentRadius", path, 0, false, 0, true);
    const double cellsPerTile = double(s.tileSize) / s.cellSize;
    if (std::fabs(cellsPerTile - std::round(cellsPerTile)) > 1e-4 || std::round(cellsPerTile) < 1)
        FailDescription(DescriptionMemberPath(path, "tileSize"),
                        "expects a whole number of cells (cellSize " + NumberText(s.cellSize) + ")");
    if (std::round(cellsPerTile) > kMaxCellsPerTileSide)
        FailDescription(DescriptionMemberPath(path, "tileSize"), "expects at most 128 cells a side");

    std::vector<NavBakeRect> walkable;
    double cells = 0;
    if (const rapidjson::Value* list = ArrayOrNull(navmesh, "walkable", path))
        for (rapidjson::SizeType i = 0; i < list->Size(); ++i)
        {
            const std::string at = DescriptionElementPath(DescriptionMemberPath(path, "walkable"), i);
            const rapidjson::Value& r = (*list)[i];
            CheckKeys(r, at, {"min", "max", "height"}, "a walkable rectangle");
            NavBakeRect rect;
            Point(r, "min", at, rect.minX, rect.minZ);
            Point(r, "max", at, rect.maxX, rect.maxZ);
            rect.height = Number(r, "height", at, 0, false, -kMaxCoordinate, true);
            if (!(rect.maxX > rect.minX && rect.maxZ > rect.minZ))
                FailDescription(at, "expects max above min on both axes");
            cells +=
                (double(rect.maxX - rect.minX) / s.cellSize + 1) * (double(rect.maxZ - rect.minZ) / s.cellSize + 1);
            if (cells > kMaxBakeCells)
                FailDescription(at, "the walkable rectangles hold more than 1048576 cells");
            walkable.push_back(rect);
        }
    std::vector<NavBakeBox> blocked;
    if (const rapidjson::Value* list = ArrayOrNull(navmesh, "blocked", path))
        for (rapidjson::SizeType i = 0; i < list->Size(); ++i)
        {
            const std::string at = DescriptionElementPath(DescriptionMemberPath(path, "blocked"), i);
            const rapidjson::Value& b = (*list)[i];
            CheckKeys(b, at, {"min", "max"}, "a blocked box");
            NavBakeBox box;
            Point(b, "min", at, box.minX, box.minZ);
            Point(b, "max", at, box.maxX, box.maxZ);
            if (!(box.maxX >= box.minX && box.maxZ >= box.minZ))
                FailDescription(at, "expects max at or above min on both axes");
            blocked.push_back(box);
        }
    baked.tiles = BakeNavTilesWithRecast(walkable, blocked, baked, path);
    return baked;
}
