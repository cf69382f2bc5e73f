#pragma once
// Hashed uniform grid in the x-z plane telling the crowd's neighbour search
// which items (small integer ids) may lie near a rectangle. Rebuilt every
// update; sized only when the crowd's capacities change. Main thread fills
// it; jobs only query it.

#include <cstdint>

class CrowdGrid
{
public:
    struct Item
    {
        uint16_t id;
        uint16_t next;
        int16_t x;
        int16_t y;
    };

    ~CrowdGrid();
    bool Init(int maxEntries);
    void Clear(float cellWidth, float cellHeight);
    void AddItem(uint16_t id, float minX, float minZ, float maxX, float maxZ);
    int QueryItems(float minX, float minZ, float maxX, float maxZ, uint16_t* ids, int maxIds) const;

    int GetItemCount() const { return m_ItemCount; }
    int GetMaxItems() const { return m_MaxItems; }
    int GetBucketCount() const { return m_BucketCount; }
    float GetInverseCellSize(int axis) const { return m_InvCellSize[axis]; }

private:
    // A query over more cells than this (and than items) scans the items
    // instead of walking the empty cells: at most kMaxScanIds of them, the
    // nearest rings of cells around the middle first.
    static constexpr int64_t kMaxSpiralCells = 65536;
    static constexpr int kMaxScanIds = 64;
    int ScanItems(int x0, int y0, int x1, int y1, int cx, int cy, uint16_t* ids, int maxIds) const;
    int HashCell(int x, int y) const;
    // Ids already gathered by a query over several cells (an item lies in
    // every cell its rectangle covers).
    struct SeenIds;
    int WalkCell(int x, int y, uint16_t* ids, int n, int maxIds, bool dedupe, SeenIds* seen) const;

    float m_InvCellSize[2] = {1.0f, 1.0f};
    Item* m_Items = nullptr;
    int m_ItemCount = 0;
    int m_MaxItems = 0;
    uint16_t* m_Buckets = nullptr;
    int m_BucketCount = 0;
    int m_Bounds[4] = {65535, 65535, -65535, -65535};
};

CrowdGrid* CreateCrowdGrid();
void DestroyCrowdGrid(CrowdGrid* grid);

// The rectangle an item sweeps within prediction time t: min x, min z, max x, max z.
void PredictedItemRect(float* rect, float t, const float* pos, const float* vel, float extentX, float extentZ);
