/*
 * Checks the hash table's growth, shrinking, reuse of erased buckets and reserved keys, then the
 * state object caches built for the device. The bucket counts expected here follow from the
 * table's limits of a half and a fifth, so changing either limit changes these numbers. The cache
 * tests compare pointers, since callers rely on equal descriptions giving the same object before
 * and after Commit.
 */
#include "Runtime/GfxDevice/D3D12/D3D12DenseHashTable.h"
#include "Runtime/GfxDevice/D3D12/D3D12StateObjects.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace
{
struct SixteenBytes
{
    uint64_t a;
    uint64_t b;
};
using ByteTable = DenseHashTable<SixteenBytes, int, D3D12ByteKeyTraits<SixteenBytes>>;
using PointerTable = DenseHashTable<const int*, uint16_t, D3D12PointerKeyTraits<const int*>>;

// Multiples of 16 look like aligned addresses; they are used as keys and never dereferenced.
// Numbers start at 1, because 0 would give the reserved null key.
const int* PointerNumber(uintptr_t n)
{
    return reinterpret_cast<const int*>(n * 16);
}

TEST(D3D12DenseHashTableTest, GrowsAtTheSeventeenthEntryAndShrinksAfterErasing)
{
    ByteTable table;
    EXPECT_EQ(table.BucketCount(), 32u);
    for (uint64_t i = 0; i < 16; ++i)
        ASSERT_NE(table.Insert({i, i}, int(i)), nullptr);
    EXPECT_EQ(table.BucketCount(), 32u);
    // 16 entries are exactly half of 32 and still fit. The 17th passes half, and 64 is the first
    // count whose half exceeds 17.
    table.Insert({16, 16}, 16);
    EXPECT_EQ(table.BucketCount(), 64u);
    for (uint64_t i = 17; i < 200; ++i)
        table.Insert({i, i}, int(i));
    // The table doubles at entries 17, 33, 65 and 129, giving 64, 128, 256 and 512 buckets; 200
    // stays below the 256 that 512 allows.
    EXPECT_EQ(table.BucketCount(), 512u);
    for (uint64_t i = 0; i < 200; ++i)
        ASSERT_NE(table.Find({i, i}), nullptr) << i;

    // Erasing only marks; the next insertion shrinks while under a fifth.
    for (uint64_t i = 0; i < 195; ++i)
        ASSERT_TRUE(table.Erase({i, i}));
    EXPECT_EQ(table.BucketCount(), 512u);
    EXPECT_EQ(table.DeletedCount(), 195u);
    // Five live entries are under a fifth of 512. Halving goes on while five is below a fifth of
    // the halved count, and a fifth of 32 is 6.4, so it ends at 32. The rebuild drops the 195
    // erased marks before the new key makes six.
    table.Insert({1000, 1000}, 7);
    EXPECT_EQ(table.BucketCount(), 32u);
    EXPECT_EQ(table.DeletedCount(), 0u);
    EXPECT_EQ(table.Size(), 6u);
    for (uint64_t i = 195; i < 200; ++i)
        EXPECT_EQ(*table.Find({i, i}), int(i));
    EXPECT_EQ(table.Find({3, 3}), nullptr);

    table.Clear();
    EXPECT_EQ(table.BucketCount(), 32u);
    EXPECT_EQ(table.Size(), 0u);
}

TEST(D3D12DenseHashTableTest, ReservedKeysAreRefusedAndErasedBucketsReused)
{
    ByteTable table;
    EXPECT_EQ(table.Insert(D3D12ByteKeyTraits<SixteenBytes>::Empty(), 1), nullptr);
    EXPECT_EQ(table.Insert(D3D12ByteKeyTraits<SixteenBytes>::Deleted(), 1), nullptr);
    EXPECT_EQ(table.Size(), 0u);

    // Churn in a small table never grows it: erased buckets are reused or
    // dropped by the rebuild.
    for (uint64_t i = 0; i < 1000; ++i)
    {
        bool inserted = false;
        // Erased buckets count towards occupancy until reused. When a 17th would be needed, the
        // wanted size is one live entry, so the table is rebuilt at 32 instead of doubled.
        table.Insert({i, 0}, 1, &inserted);
        ASSERT_TRUE(inserted);
        ASSERT_TRUE(table.Erase({i, 0}));
    }
    EXPECT_EQ(table.BucketCount(), 32u);
    EXPECT_EQ(table.Size(), 0u);

    // Starts true so that the check below proves Insert cleared it. The value 2, written through
    // the returned pointer, must survive the second Insert.
    bool inserted = true;
    *table.Insert({5, 5}, 1) = 2;
    EXPECT_EQ(*table.Insert({5, 5}, 9, &inserted), 2);
    EXPECT_FALSE(inserted);
}

TEST(D3D12DenseHashTableTest, PointerKeysSpreadAndIterateLive)
{
    PointerTable table;
    EXPECT_EQ(table.Insert(nullptr, 1), nullptr);
    for (uintptr_t i = 1; i <= 100; ++i)
        table.Insert(PointerNumber(i), uint16_t(i));
    table.Erase(PointerNumber(50));
    size_t seen = 0;
    uint32_t sum = 0;
    table.ForEach(
        [&](const int*, uint16_t value)
        {
            ++seen;
            sum += value;
        });
    // The erased bucket must be skipped: 99 of the 100 keys remain, and the sum of 1 to 100 loses
    // 50.
    EXPECT_EQ(seen, 99u);
    EXPECT_EQ(sum, 5050u - 50u);
    // MurmurHash3's 64-bit finaliser of 16.
    EXPECT_EQ(D3D12PointerKeyTraits<const int*>::Hash(PointerNumber(1)), 0x5f694972d3c68944ull);
}

TEST(D3D12StateObjectCachesTest, EqualDescriptionsShareOneCopyAcrossTheFrameEnd)
{
    D3D12StateObjectCaches caches;
    GfxBlendState additive;
    additive.dstBlend = 1;
    const GfxBlendState* first = caches.CreateBlendState(additive);
    EXPECT_EQ(caches.CreateBlendState(additive), first);
    EXPECT_EQ(caches.Blend().Added().Size(), 1u);
    EXPECT_EQ(caches.Blend().Committed().Size(), 0u);
    EXPECT_NE(caches.CreateBlendState(GfxBlendState()), first);

    // Commit moves both descriptions from the added table to the committed one. The pointers
    // handed out earlier must stay valid and still be found.
    caches.Commit();
    EXPECT_EQ(caches.Blend().Added().Size(), 0u);
    EXPECT_EQ(caches.Blend().Committed().Size(), 2u);
    EXPECT_EQ(caches.CreateBlendState(additive), first);
    EXPECT_EQ(caches.Blend().Added().Size(), 0u);
    EXPECT_EQ(first->dstBlend, 1);

    GfxDepthState depth;
    GfxRasterState raster;
    GfxStencilState stencil;
    EXPECT_EQ(caches.CreateDepthState(depth), caches.CreateDepthState(depth));
    EXPECT_EQ(caches.CreateRasterState(raster), caches.CreateRasterState(raster));
    EXPECT_EQ(caches.CreateStencilState(stencil), caches.CreateStencilState(stencil));
}

TEST(D3D12StateObjectCachesTest, AFailedCreationIsCachedAsNull)
{
    D3D12ObjectCache<SixteenBytes, int> cache;
    int calls = 0;
    auto failing = [&](const SixteenBytes&)
    {
        ++calls;
        return static_cast<int*>(nullptr);
    };
    EXPECT_EQ(cache.GetOrCreate({1, 2}, failing), nullptr);
    EXPECT_EQ(cache.GetOrCreate({1, 2}, failing), nullptr);
    cache.Commit();
    EXPECT_EQ(cache.GetOrCreate({1, 2}, failing), nullptr);
    // Null is stored as a result, so the creator runs once for three lookups, even across Commit.
    EXPECT_EQ(calls, 1);
    int released = 0;
    cache.ReleaseAll([&](int*) { ++released; });
    // The release callback is called for the null entry too, so a callback that releases real
    // objects has to accept null.
    EXPECT_EQ(released, 1);
    EXPECT_EQ(cache.Committed().Size(), 0u);
}
} // namespace
