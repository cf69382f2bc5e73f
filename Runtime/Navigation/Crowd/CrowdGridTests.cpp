#include "Runtime/Navigation/Crowd/CrowdGrid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace CrowdGridTests
{
struct GridDeleter
{
    void operator()(CrowdGrid* g) const { DestroyCrowdGrid(g); }
};
typedef std::unique_ptr<CrowdGrid, GridDeleter> GridPtr;

GridPtr MakeGrid(int entries)
{
    GridPtr grid(CreateCrowdGrid());
    EXPECT_TRUE(grid->Init(entries));
    return grid;
}

std::vector<uint16_t> Query(const CrowdGrid& grid, float x0, float z0, float x1, float z1, int max = 64)
{
    std::vector<uint16_t> ids(size_t(std::max(max, 1)));
    ids.resize(size_t(grid.QueryItems(x0, z0, x1, z1, ids.data(), max)));
    return ids;
}

TEST(CrowdGrid, InitRoundsBucketsToAPowerOfTwoAndCapsEntries)
{
    GridPtr grid = MakeGrid(96);
    EXPECT_EQ(96, grid->GetMaxItems());
    EXPECT_EQ(128, grid->GetBucketCount());
    ASSERT_TRUE(grid->Init(100000));
    EXPECT_EQ(65535, grid->GetMaxItems());
    EXPECT_EQ(65536, grid->GetBucketCount());
}

TEST(CrowdGrid, QueriesOutsideTheItemsBoundsFindNothing)
{
    GridPtr grid = MakeGrid(64);
    grid->AddItem(1, 0.2f, 0.2f, 0.4f, 0.4f);
    EXPECT_TRUE(Query(*grid, 10, 10, 12, 12).empty());
    EXPECT_EQ(std::vector<uint16_t>{1}, Query(*grid, 0, 0, 0.5f, 0.5f));
}

TEST(CrowdGrid, AnItemOverFourCellsIsReportedOnce)
{
    GridPtr grid = MakeGrid(64);
    grid->AddItem(7, 0.5f, 0.5f, 1.5f, 1.5f); // cells (0..1) x (0..1)
    EXPECT_EQ(4, grid->GetItemCount());
    EXPECT_EQ(std::vector<uint16_t>{7}, Query(*grid, 0, 0, 1.9f, 1.9f));
}

TEST(CrowdGrid, TheSpiralReportsTheMiddleFirst)
{
    GridPtr grid = MakeGrid(64);
    // One item per cell of a 3 x 3 block; id = 10 * (x + 1) + (z + 1).
    for (int x = -1; x <= 1; ++x)
        for (int z = -1; z <= 1; ++z)
            grid->AddItem(uint16_t(10 * (x + 1) + (z + 1)), x + 0.5f, z + 0.5f, x + 0.5f, z + 0.5f);
    const std::vector<uint16_t> all = Query(*grid, -1, -1, 1.9f, 1.9f);
    ASSERT_EQ(9u, all.size());
    EXPECT_EQ(11, all[0]); // the centre cell (0, 0)
    EXPECT_EQ(std::vector<uint16_t>{11}, Query(*grid, -1, -1, 1.9f, 1.9f, 1));
    // A 3 x 1 range visits only its own three cells.
    const std::vector<uint16_t> row = Query(*grid, -1, 0.1f, 1.9f, 0.9f);
    EXPECT_EQ((std::vector<uint16_t>{11, 21, 1}), row);
}

TEST(CrowdGrid, EntriesBeyondTheMaximumAreDropped)
{
    GridPtr grid = MakeGrid(3);
    grid->AddItem(1, 0.5f, 0.5f, 1.5f, 1.5f);
    EXPECT_EQ(3, grid->GetItemCount());
    grid->AddItem(2, 5, 5, 5, 5);
    EXPECT_EQ(3, grid->GetItemCount());
}

TEST(CrowdGrid, PredictedRectanglesCoverTheSweep)
{
    const float p[3] = {1, 0, 2}, v[3] = {-1, 0, 0.5f};
    float r[4];
    PredictedItemRect(r, 2.0f, p, v, 0.5f, 0.25f);
    EXPECT_FLOAT_EQ(-1.5f, r[0]);
    EXPECT_FLOAT_EQ(1.75f, r[1]);
    EXPECT_FLOAT_EQ(1.5f, r[2]);
    EXPECT_FLOAT_EQ(3.25f, r[3]);
}
} // namespace CrowdGridTests
