#include "Tools/GameBuilder/NavMeshBake.h"

#include "Tools/GameBuilder/DescriptionError.h"
#include "Tools/GameBuilder/DescriptionValues.h"

#include <cmath>
#include <sstream>

namespace
{
// Whole meshes stay small enough to bake in a moment and for every tile's
// polygons and vertices to fit 16-bit indices.
constexpr double kMaxBakeCells = 1 << 20;
constexpr double kMaxCellsPerTileSide = 128;
constexpr double kMaxCoordinate = 1e6;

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
    baked.tiles = BakeNavMeshGrid(walkable, blocked, s);
    return baked;
}
