#include "Runtime/Navigation/Crowd/CrowdGrid.h"

#include "Runtime/Navigation/NavMeshAllocator.h"

#include <algorithm>
#include <cmath>
#include <new>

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
    const int m = std::clamp(maxEntries, 0, 65535);
    int buckets = 1;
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
    Clear(1.0f, 1.0f);
    return true;
}

void CrowdGrid::Clear(float cellWidth, float cellHeight)
{
    std::fill(m_Buckets, m_Buckets + m_BucketCount, uint16_t(0xFFFF));
    m_ItemCount = 0;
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
    const int x0 = int(std::floor(minX * m_InvCellSize[0]));
    const int y0 = int(std::floor(minZ * m_InvCellSize[1]));
    const int x1 = int(std::floor(maxX * m_InvCellSize[0]));
    const int y1 = int(std::floor(maxZ * m_InvCellSize[1]));
    m_Bounds[0] = std::min(m_Bounds[0], x0);
    m_Bounds[1] = std::min(m_Bounds[1], y0);
    m_Bounds[2] = std::max(m_Bounds[2], x1);
    m_Bounds[3] = std::max(m_Bounds[3], y1);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
        {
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

int CrowdGrid::WalkCell(int x, int y, uint16_t* ids, int n, int maxIds, bool dedupe) const
{
    for (uint16_t i = m_Buckets[HashCell(x, y)]; i != 0xFFFF && n < maxIds; i = m_Items[i].next)
    {
        const Item& item = m_Items[i];
        if (item.x != x || item.y != y)
            continue;
        if (dedupe && std::find(ids, ids + n, item.id) != ids + n)
            continue;
        ids[n++] = item.id;
    }
    return n;
}

int CrowdGrid::QueryItems(float minX, float minZ, float maxX, float maxZ, uint16_t* ids, int maxIds) const
{
    if (m_BucketCount == 0 || maxIds <= 0)
        return 0;
    const int x0 = std::max(int(std::floor(minX * m_InvCellSize[0])), m_Bounds[0]);
    const int y0 = std::max(int(std::floor(minZ * m_InvCellSize[1])), m_Bounds[1]);
    const int x1 = std::min(int(std::floor(maxX * m_InvCellSize[0])), m_Bounds[2]);
    const int y1 = std::min(int(std::floor(maxZ * m_InvCellSize[1])), m_Bounds[3]);
    if (x0 > x1 || y0 > y1)
        return 0;
    if (x0 == x1 && y0 == y1)
        return WalkCell(x0, y0, ids, 0, maxIds, false);
    const int cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    const int side = std::max((x1 - x0 + 1) | 1, (y1 - y0 + 1) | 1);
    const int steps = side * side;
    int ox = 0, oy = 0, dx = 0, dy = -1;
    int n = 0;
    for (int s = 0; s < steps && n < maxIds; ++s)
    {
        const int x = cx + ox, y = cy + oy;
        if (x >= x0 && x <= x1 && y >= y0 && y <= y1)
            n = WalkCell(x, y, ids, n, maxIds, true);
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

void PredictedItemRect(float* rect, float t, const float* p, const float* v, float ex, float ez)
{
    const float fx = p[0] + v[0] * t, fz = p[2] + v[2] * t;
    rect[0] = std::min(p[0], fx) - ex;
    rect[1] = std::min(p[2], fz) - ez;
    rect[2] = std::max(p[0], fx) + ex;
    rect[3] = std::max(p[2], fz) + ez;
}
