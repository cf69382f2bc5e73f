#include "Runtime/Navigation/Crowd/CrowdGrid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <random>
#include <set>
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

// Queries of up to 64 ids keep the ids they found in a small hashed set,
// longer ones look each up in the list: both must give the same ids in the
// same order (the neighbour search and so the agents' paths follow that
// order), each once, whatever the ids' hashes.
TEST(CrowdGrid, ShortAndLongQueriesFindTheSameIdsInTheSameOrder)
{
    GridPtr grid = MakeGrid(4096);
    std::mt19937 random(141);
    std::uniform_real_distribution<float> at(0.0f, 20.0f), size(0.0f, 2.5f);
    // Ids from both ends of the range, and many that share hash slots.
    const uint16_t specials[] = {0, 1, 127, 128, 256, 65534, 65535};
    std::vector<uint16_t> ids;
    for (uint16_t id : specials)
        ids.push_back(id);
    for (int i = 0; i < 200; ++i)
        ids.push_back(uint16_t(i * 128 + 3));
    for (uint16_t id : ids)
    {
        const float x = at(random), z = at(random);
        grid->AddItem(id, x, z, x + size(random), z + size(random));
    }
    for (int q = 0; q < 200; ++q)
    {
        const float x = at(random), z = at(random), w = 0.5f + 2.0f * size(random);
        const std::vector<uint16_t> shortQuery = Query(*grid, x, z, x + w, z + w, 64);
        const std::vector<uint16_t> longQuery = Query(*grid, x, z, x + w, z + w, 65);
        ASSERT_LE(shortQuery.size(), longQuery.size()) << q;
        EXPECT_TRUE(std::equal(shortQuery.begin(), shortQuery.end(), longQuery.begin())) << q;
        EXPECT_EQ(longQuery.size(), std::set<uint16_t>(longQuery.begin(), longQuery.end()).size()) << q;
        EXPECT_EQ(shortQuery.size(), std::set<uint16_t>(shortQuery.begin(), shortQuery.end()).size()) << q;
    }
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

// An agent with a stored speed or radius of 1e30 or infinity gave cell
// numbers that no int holds (undefined behaviour): they clamp to the 16-bit
// cells the items keep, a NaN to cell 0, and the grid answers as for any
// item at its edge.
TEST(CrowdGrid, PositionsPastTheSixteenBitCellsClampToTheEdgeCells)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* name;
        float minX, minZ, maxX, maxZ;
        float queryX, queryZ;
        bool found;
    } cases[] = {
        {"far out", 1e30f, 1e30f, 1e30f, 1e30f, 1e30f, 1e30f, true},
        {"far out, asked near", 1e30f, 1e30f, 1e30f, 1e30f, 0.5f, 0.5f, false},
        {"infinite", inf, -inf, inf, -inf, 4e4f, -4e4f, true},
        {"not a number", nan, nan, nan, nan, 0.5f, 0.5f, true},
        {"just inside", 32767.5f, -32767.5f, 32767.5f, -32767.5f, 32767.2f, -32767.8f, true},
    };
    for (const Case& c : cases)
    {
        GridPtr grid = MakeGrid(64);
        grid->AddItem(3, c.minX, c.minZ, c.maxX, c.maxZ);
        EXPECT_EQ(1, grid->GetItemCount()) << c.name;
        const std::vector<uint16_t> near = Query(*grid, c.queryX, c.queryZ, c.queryX, c.queryZ);
        EXPECT_EQ(c.found ? std::vector<uint16_t>{3} : std::vector<uint16_t>{}, near) << c.name;
    }
    // A query over every cell (an agent's speed of 1e15 and more) meets an
    // item in each corner, and counts its square of cells in 64 bits.
    GridPtr grid = MakeGrid(64);
    grid->AddItem(1, -1e30f, -1e30f, -1e30f, -1e30f);
    grid->AddItem(2, 1e30f, 1e30f, 1e30f, 1e30f);
    std::vector<uint16_t> all = Query(*grid, -inf, -inf, inf, inf, 2);
    std::sort(all.begin(), all.end());
    EXPECT_EQ((std::vector<uint16_t>{1, 2}), all);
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
