#include "Runtime/GfxDevice/D3D12/D3D12TexturePool.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Where each record lies: its block and its index there.
struct Place
{
    size_t block;
    int index;
};
Place PlaceOf(const D3D12TexturePool& pool, const D3D12TextureRecord* record)
{
    Place place = {~size_t(0), -1};
    EXPECT_TRUE(pool.Locate(record, &place.block, &place.index));
    return place;
}

// Records fill a block of 255 in order; the 256th opens a second block;
// a returned record is the next one taken, in its defaults again.
TEST(D3D12TexturePoolTest, The256thRecordOpensASecondBlockAndAReturnedOneIsTakenNext)
{
    D3D12TexturePool pool;
    EXPECT_EQ(pool.BlockCount(), 0u);
    std::vector<D3D12TextureRecord*> taken;
    for (int i = 0; i < 256; ++i)
        taken.push_back(pool.Take());
    EXPECT_EQ(pool.BlockCount(), 2u);
    EXPECT_EQ(pool.TakenCount(), 256u);
    for (int i = 0; i < 256; ++i)
    {
        const Place place = PlaceOf(pool, taken[size_t(i)]);
        EXPECT_EQ(place.block, size_t(i / 255)) << i;
        EXPECT_EQ(place.index, i % 255) << i;
    }
    taken[7]->width = 64;
    taken[7]->depth = 6;
    pool.Return(taken[7]);
    EXPECT_EQ(pool.TakenCount(), 255u);
    D3D12TextureRecord* again = pool.Take();
    EXPECT_EQ(again, taken[7]);
    EXPECT_EQ(again->width, 0);
    EXPECT_EQ(again->depth, 1);
    EXPECT_EQ(again->resource, nullptr);
    EXPECT_EQ(pool.BlockCount(), 2u);
    for (D3D12TextureRecord* record : taken)
        pool.Return(record);
    EXPECT_EQ(pool.TakenCount(), 0u);
}

// Free records of a block are taken last returned first; taking uses the
// block of the last operation while it has room, else the first block of
// the chain with one; a record not of the pool is left alone.
TEST(D3D12TexturePoolTest, TakingPrefersTheLastBlockUsedThenTheFirstWithRoom)
{
    D3D12TexturePool pool;
    std::vector<D3D12TextureRecord*> taken;
    for (int i = 0; i < 255 * 2 + 3; ++i)
        taken.push_back(pool.Take());
    ASSERT_EQ(pool.BlockCount(), 3u);
    // Block 0 gets back indices 3 and then 9: 9 goes first.
    pool.Return(taken[3]);
    pool.Return(taken[9]);
    EXPECT_EQ(pool.Take(), taken[9]);
    // The last operation was in block 0, which still has index 3.
    EXPECT_EQ(pool.Take(), taken[3]);
    // Block 0 is full again. Returns in blocks 1 and then 2: block 2 was
    // used last and is taken from.
    pool.Return(taken[255 + 4]);
    pool.Return(taken[255 * 2]);
    const Place next = PlaceOf(pool, pool.Take());
    EXPECT_EQ(next.block, 2u);
    EXPECT_EQ(next.index, 0);
    // Room in block 0 (index 20) and block 2 (indices 3 and up); block 1,
    // used last, gets its index 4 taken and is full: the next record comes
    // from the first block of the chain with room, block 0, not block 2.
    pool.Return(taken[20]);
    pool.Return(taken[255 + 6]);
    const Place fromOne = PlaceOf(pool, pool.Take());
    EXPECT_EQ(fromOne.block, 1u);
    EXPECT_EQ(fromOne.index, 6);
    const Place fourth = PlaceOf(pool, pool.Take());
    EXPECT_EQ(fourth.block, 1u);
    EXPECT_EQ(fourth.index, 4);
    const Place first = PlaceOf(pool, pool.Take());
    EXPECT_EQ(first.block, 0u);
    EXPECT_EQ(first.index, 20);
    D3D12TextureRecord outside;
    pool.Return(&outside);
    pool.Return(nullptr);
    EXPECT_EQ(pool.TakenCount(), size_t(255 * 2 + 3));
}
} // namespace
