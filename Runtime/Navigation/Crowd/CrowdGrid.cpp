/*
 * Stores item ids in a fixed pool of entries, chained per hash bucket, and returns those whose
 * cells overlap a query rectangle. Init sizes the pool and buckets, Clear empties them and sets
 * the cell size for a rebuild, and AddItem then writes one entry per covered cell. QueryItems
 * clips its rectangle to the cell bounds gathered by AddItem, then walks cells outward from the
 * middle or, for very large areas, scans the pool. Both routes put nearer rings first, so a full
 * result list favours the middle. Cells must be computed with the same inverse size when adding
 * and querying.
 */
#include "Runtime/Navigation/Crowd/CrowdGrid.h"

#include "Runtime/Navigation/NavMeshAllocator.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace
{
// A cell coordinate: items keep 16-bit cells, so a position far out (an
// agent's speed or radius of 1e30, an infinite extent times a zero inverse
// size) is clamped to their range before the conversion to int, which
// could not hold it; a NaN counts as cell 0.
int CellCoordinate(float position, float inverseCellSize)
{
    // Floor, not truncation: -0.5 belongs to cell -1, while a plain cast would merge it into cell
    // 0.
    const float f = std::floor(position * inverseCellSize);
    // Tested before the clamp, which would hand a NaN through to the int conversion.
    if (std::isnan(f))
        return 0;
    return int(std::clamp(f, float(INT16_MIN), float(INT16_MAX)));
}
} // namespace

// A small open-addressed set on the stack: the neighbour search asks for up
// to 64 ids, and looking each item up in the list gathered so far cost more
// than the walk itself. Ids keep the order they were found in.
struct CrowdGrid::SeenIds
{
    static constexpr int kSlots = 128;
    // At most half the slots fill, so the probe in Insert always meets an empty one and ends.
    static constexpr int kMaxIds = kSlots / 2;
    uint32_t slots[kSlots] = {}; // id + 1; 0 is empty

    bool Insert(uint16_t id)
    {
        // The top 7 bits of the product give a slot from 0 to 127, matching kSlots.
        uint32_t h = (uint32_t(id) * 2654435761u) >> 25;
        while (slots[h] != 0)
        {
            if (slots[h] == uint32_t(id) + 1)
                return false;
            h = (h + 1) & uint32_t(kSlots - 1);
        }
        slots[h] = uint32_t(id) + 1;
        return true;
    }
};

CrowdGrid* CreateCrowdGrid()
{
    void* mem = NavMeshAlloc(sizeof(CrowdGrid));
    return mem ? new (mem) CrowdGrid() : nullptr;
}

void DestroyCrowdGrid(CrowdGrid* grid)
{
    if (!grid)
        return;
    grid->~CrowdGrid();
    NavMeshFree(grid);
}

CrowdGrid::~CrowdGrid()
{
    NavMeshFree(m_Items);
    NavMeshFree(m_Buckets);
}

bool CrowdGrid::Init(int maxEntries)
{
    // Entry indices stop at 65534, leaving 0xFFFF free as the end-of-chain mark.
    const int m = std::clamp(maxEntries, 0, 65535);
    int buckets = 1;
    // A power of two lets HashCell mask instead of divide: 100 entries give 128 buckets.
    while (buckets < m)
        buckets <<= 1;
    Item* items = static_cast<Item*>(NavMeshRealloc(m_Items, sizeof(Item) * size_t(std::max(m, 1))));
    if (!items)
        return false;
    m_Items = items;
    uint16_t* heads = static_cast<uint16_t*>(NavMeshRealloc(m_Buckets, sizeof(uint16_t) * size_t(buckets)));
    if (!heads)
        return false;
    m_Buckets = heads;
    m_MaxItems = m;
    m_BucketCount = buckets;
    // Needs the new bucket count, as it writes the end mark into every head.
    Clear(1.0f, 1.0f);
    return true;
}

void CrowdGrid::Clear(float cellWidth, float cellHeight)
{
    std::fill(m_Buckets, m_Buckets + m_BucketCount, uint16_t(0xFFFF));
    m_ItemCount = 0;
    // Inverted bounds make a query on an empty grid clip to nothing.
    m_Bounds[0] = m_Bounds[1] = 65535;
    m_Bounds[2] = m_Bounds[3] = -65535;
    m_InvCellSize[0] = 1.0f / cellWidth;
    m_InvCellSize[1] = 1.0f / cellHeight;
}

int CrowdGrid::HashCell(int x, int y) const
{
    const uint32_t h = (uint32_t(x) * 73856093u) ^ (uint32_t(y) * 19349663u);
    return int(h & uint32_t(m_BucketCount - 1));
}

void CrowdGrid::AddItem(uint16_t id, float minX, float minZ, float maxX, float maxZ)
{
    const int x0 = CellCoordinate(minX, m_InvCellSize[0]);
    const int y0 = CellCoordinate(minZ, m_InvCellSize[1]);
    const int x1 = CellCoordinate(maxX, m_InvCellSize[0]);
    const int y1 = CellCoordinate(maxZ, m_InvCellSize[1]);
    m_Bounds[0] = std::min(m_Bounds[0], x0);
    m_Bounds[1] = std::min(m_Bounds[1], y0);
    m_Bounds[2] = std::max(m_Bounds[2], x1);
    m_Bounds[3] = std::max(m_Bounds[3], y1);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
        {
            // With the pool full, the remaining cells of the rectangle get no entry.
            if (m_ItemCount >= m_MaxItems)
                return;
            const int b = HashCell(x, y);
            Item& item = m_Items[m_ItemCount];
            item.id = id;
            item.next = m_Buckets[b];
            item.x = int16_t(x);
            item.y = int16_t(y);
            m_Buckets[b] = uint16_t(m_ItemCount);
            ++m_ItemCount;
        }
}

int CrowdGrid::WalkCell(int x, int y, uint16_t* ids, int n, int maxIds, bool dedupe, SeenIds* seen) const
{
    for (uint16_t i = m_Buckets[HashCell(x, y)]; i != 0xFFFF && n < maxIds; i = m_Items[i].next)
    {
        const Item& item = m_Items[i];
        // Different cells can share a bucket, so the chain may hold foreign entries.
        if (item.x != x || item.y != y)
            continue;
        if (seen != nullptr)
        {
            if (!seen->Insert(item.id))
                continue;
        }
        else if (dedupe && std::find(ids, ids + n, item.id) != ids + n)
            continue;
        ids[n++] = item.id;
    }
    return n;
}

int CrowdGrid::QueryItems(float minX, float minZ, float maxX, float maxZ, uint16_t* ids, int maxIds) const
{
    if (m_BucketCount == 0 || maxIds <= 0)
        return 0;
    const int x0 = std::max(CellCoordinate(minX, m_InvCellSize[0]), m_Bounds[0]);
    const int y0 = std::max(CellCoordinate(minZ, m_InvCellSize[1]), m_Bounds[1]);
    const int x1 = std::min(CellCoordinate(maxX, m_InvCellSize[0]), m_Bounds[2]);
    const int y1 = std::min(CellCoordinate(maxZ, m_InvCellSize[1]), m_Bounds[3]);
    if (x0 > x1 || y0 > y1)
        return 0;
    // One cell holds an id once if it was added once since Clear, so no duplicate check is needed.
    if (x0 == x1 && y0 == y1)
        return WalkCell(x0, y0, ids, 0, maxIds, false, nullptr);
    const int cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    // An odd side centres the square on the middle cell: x from 2 to 5 gives cx 3 and side 5,
    // covering 1 to 5.
    const int side = std::max((x1 - x0 + 1) | 1, (y1 - y0 + 1) | 1);
    // Up to 65535 cells a side: the count of the square needs 64 bits.
    const int64_t steps = int64_t(side) * side;
    if (steps > kMaxSpiralCells && steps > m_ItemCount)
        return ScanItems(x0, y0, x1, y1, cx, cy, ids, maxIds);
    SeenIds seenIds;
    // Longer result lists would overfill the set, so WalkCell searches the ids gathered so far
    // instead.
    SeenIds* seen = maxIds <= SeenIds::kMaxIds ? &seenIds : nullptr;
    int ox = 0, oy = 0, dx = 0, dy = -1;
    int n = 0;
    for (int64_t s = 0; s < steps && n < maxIds; ++s)
    {
        const int x = cx + ox, y = cy + oy;
        if (x >= x0 && x <= x1 && y >= y0 && y <= y1)
            n = WalkCell(x, y, ids, n, maxIds, true, seen);
        // Turns at the corners of a square spiral: (0,0), (1,0), (1,1), (0,1), (-1,1) and so on,
        // finishing each ring before the next.
        if (ox == oy || (ox < 0 && ox == -oy) || (ox > 0 && ox == 1 - oy))
        {
            const int t = dx;
            dx = -dy;
            dy = t;
        }
        ox += dx;
        oy += dy;
    }
    return n;
}

int CrowdGrid::ScanItems(int x0, int y0, int x1, int y1, int cx, int cy, uint16_t* ids, int maxIds) const
{
    const int cap = std::min(maxIds, kMaxScanIds);
    int rings[kMaxScanIds];
    int n = 0;
    for (int i = 0; i < m_ItemCount; ++i)
    {
        const Item& item = m_Items[i];
        if (item.x < x0 || item.x > x1 || item.y < y0 || item.y > y1)
            continue;
        // Ring is the larger axis distance: 3 cells across and 1 up is ring 3.
        const int ring = std::max(std::abs(item.x - cx), std::abs(item.y - cy));
        int at = int(std::find(ids, ids + n, item.id) - ids);
        if (at < n)
        {
            // A repeated id moves forward only when this entry lies in a nearer ring.
            if (ring >= rings[at])
                continue;
        }
        else if (n < cap)
            ++n;
        else if (ring >= rings[n - 1])
            continue;
        else
            at = n - 1;
        // Nearer rings first, each in the order the items came.
        while (at > 0 && rings[at - 1] > ring)
        {
            // With a cap of 3 and rings 1, 2, 4, a new ring 2 overwrites the 4 and stays behind
            // the equal 2.
            ids[at] = ids[at - 1];
            rings[at] = rings[at - 1];
            --at;
        }
        ids[at] = item.id;
        rings[at] = ring;
    }
    return n;
}

void PredictedItemRect(float* rect, float t, const float* p, const float* v, float ex, float ez)
{
    // Covers both ends of the motion, whatever its sign: from 0 at speed 2 for 1.5 with extent 0.5
    // spans -0.5 to 3.5.
    const float fx = p[0] + v[0] * t, fz = p[2] + v[2] * t;
    rect[0] = std::min(p[0], fx) - ex;
    rect[1] = std::min(p[2], fz) - ez;
    rect[2] = std::max(p[0], fx) + ex;
    rect[3] = std::max(p[2], fz) + ez;
}
