// How a canvas's items are ordered for drawing: each gets the depth above
// the items it overlaps and cannot share a batch with, found through a grid
// of cells, and the items are sorted by depth, then by what lets them batch.
#include "Runtime/UI/CanvasBatchingInternal.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace
{
// More cells than this (or a rect that is not finite) would make the grid
// walk itself the cost: such an item orders as a barrier instead, which
// keeps the draw order and only costs batching.
const int64_t kMaxCellsPerItem = 4096;

bool IsGridItem(const CanvasBatchItem& item)
{
    if (!item.isFlat || item.isNestedCanvas)
        return false;
    for (float v : item.rectLow)
        if (!std::isfinite(v))
            return false;
    int range[4];
    GetCanvasDepthCellRange(item.rectLow, range);
    return int64_t(range[1] - range[0]) * int64_t(range[3] - range[2]) <= kMaxCellsPerItem;
}

struct DepthEntry
{
    float rectLow[4];
    float rectHigh[4];
    int32_t index;
    int32_t depth;
    int32_t next; // the next entry of the same depth in the cell, or -1
};

// A cell's entries in insertion order, and its depths in ascending order,
// each naming its first and last entry: the search walks the depths from the
// deepest down, so that a stack of overlapping items costs one test each,
// not one per item below it, and no depth needs an allocation of its own.
struct DepthCell
{
    struct Level
    {
        int32_t depth;
        int32_t first;
        int32_t last;
    };
    std::vector<DepthEntry> entries;
    std::vector<Level> levels;

    void Add(const DepthEntry& entry)
    {
        const int32_t at = int32_t(entries.size());
        entries.push_back(entry);
        entries.back().next = -1;
        if (levels.empty() || levels.back().depth < entry.depth)
        {
            levels.push_back({entry.depth, at, at});
            return;
        }
        auto level = std::lower_bound(levels.begin(), levels.end(), entry.depth,
                                      [](const Level& l, int32_t depth) { return l.depth < depth; });
        if (level->depth != entry.depth)
        {
            levels.insert(level, {entry.depth, at, at});
            return;
        }
        entries[size_t(level->last)].next = at;
        level->last = at;
    }
};

// Cells of 120 units keyed by (x, y), ordered by x then y.
class CanvasDepthGrid
{
public:
    explicit CanvasDepthGrid(const CanvasBatchItem* items) : m_Items(items) {}
    int baseDepth = 0;

    void Clear() { m_Cells.clear(); }

    int ComputeItemDepth(const CanvasBatchItem& item)
    {
        int range[4];
        GetCanvasDepthCellRange(item.rectLow, range);
        const int x0 = range[0], x1 = range[1], y0 = range[2], y1 = range[3];
        int local = 0;
        for (int x = x0; x < x1; ++x)
            for (int y = y0; y < y1; ++y)
                local = std::max(local, FindDepth(m_Cells[{x, y}], item));
        DepthEntry entry;
        std::memcpy(entry.rectLow, item.rectLow, sizeof(entry.rectLow));
        std::memcpy(entry.rectHigh, item.rectHigh, sizeof(entry.rectHigh));
        entry.index = item.index;
        entry.depth = local;
        for (int x = x0; x < x1; ++x)
            for (int y = y0; y < y1; ++y)
                m_Cells[{x, y}].Add(entry);
        return local + baseDepth;
    }

private:
    // The overlapping entry of the greatest depth (the earliest of equals)
    // decides.
    int FindDepth(const DepthCell& cell, const CanvasBatchItem& item) const
    {
        for (auto level = cell.levels.rbegin(); level != cell.levels.rend(); ++level)
            for (int32_t k = level->first; k >= 0; k = cell.entries[size_t(k)].next)
            {
                const DepthEntry& entry = cell.entries[size_t(k)];
                bool overlaps = true;
                for (int lane = 0; lane < 4; ++lane)
                    overlaps &= entry.rectLow[lane] < item.rectHigh[lane];
                if (overlaps)
                    return CanShareBatch(m_Items[entry.index], item) ? entry.depth : entry.depth + 1;
            }
        return 0;
    }

    const CanvasBatchItem* m_Items;
    std::map<std::pair<int, int>, DepthCell> m_Cells;
};
} // namespace

void GetCanvasDepthCellRange(const float rectLow[4], int range[4])
{
    // Far-out or broken rects are held to a cell span the grid can walk.
    const auto cell = [](float v, bool up)
    {
        const float c = up ? std::ceil(v / kCanvasDepthCellSize) : std::floor(v / kCanvasDepthCellSize);
        if (!(c > -1.0e6f))
            return -1000000;
        return c < 1.0e6f ? int(c) : 1000000;
    };
    range[0] = cell(rectLow[0], false);
    range[1] = cell(-rectLow[2], true);
    range[2] = cell(rectLow[1], false);
    range[3] = cell(-rectLow[3], true);
}

bool CanvasSortKeyLess(const CanvasSortKey& a, const CanvasSortKey& b)
{
    if (a.depth != b.depth)
        return a.depth < b.depth;
    if (a.materialID != b.materialID)
        return a.materialID < b.materialID;
    if (a.textureID != b.textureID)
        return a.textureID < b.textureID;
    return a.index < b.index;
}

void ComputeCanvasItemDepths(const CanvasBatchItem* items, int count, CanvasSortKey* keys)
{
    CanvasDepthGrid grid(items);
    int maxDepth = 0;
    bool afterBarrier = false;
    for (int i = 0; i < count; ++i)
    {
        const CanvasBatchItem& item = items[i];
        CanvasSortKey& key = keys[i];
        key.index = item.index;
        if (IsGridItem(item))
        {
            if (afterBarrier)
            {
                maxDepth += 1;
                grid.Clear();
                grid.baseDepth = maxDepth;
                afterBarrier = false;
            }
            const int depth = grid.ComputeItemDepth(item);
            maxDepth = std::max(maxDepth, depth);
            key.depth = depth;
            key.materialID = item.materialID;
            key.textureID = uint32_t(item.textureID);
        }
        else
        {
            maxDepth += 1;
            key.depth = maxDepth;
            key.materialID = 0;
            key.textureID = 0;
            afterBarrier = true;
        }
    }
}

void SortCanvasBatchItems(const CanvasBatchItem* items, int count, CanvasBatchItem* out)
{
    if (count <= 0)
        return;
    std::vector<CanvasSortKey> keys(static_cast<size_t>(count));
    ComputeCanvasItemDepths(items, count, keys.data());
    std::sort(keys.begin(), keys.end(), CanvasSortKeyLess);
    for (int i = 0; i < count; ++i)
        out[i] = items[keys[size_t(i)].index];
}
