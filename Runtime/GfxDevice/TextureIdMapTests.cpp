#include "Runtime/GfxDevice/TextureIdMap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace
{
void* MapRecord(uintptr_t n)
{
    // Multiples of 16 look like aligned addresses: n = 3 gives 0x30. They are compared, never
    // dereferenced.
    return reinterpret_cast<void*>(n * 16);
}

// Ids whose start bucket in a table of the count is the same as the first's.
std::vector<TextureID> IdsStartingInOneBucket(uint32_t buckets, size_t count)
{
    std::vector<TextureID> ids;
    // The mask needs a power-of-two count. Hash(1) ends in 0xb6, so with 32 buckets the wanted one
    // is 22; Hash(2) ends in 0x4c, which gives 12, and id 2 is passed over.
    const uint32_t wanted = TextureIdMap::Hash(1) & (buckets - 1);
    for (TextureID id = 1; ids.size() < count; ++id)
        if ((TextureIdMap::Hash(id) & (buckets - 1)) == wanted)
            ids.push_back(id);
    return ids;
}
} // namespace

TEST(TextureIdMap, HashIsTheThirtyTwoBitIntegerHash)
{
    // Worked out apart from the code.
    const struct
    {
        uint32_t key, hash;
    } cases[] = {
        {0, 0x6b4ed927u}, {1, 0xb48681b6u}, {2, 0xe267b84cu}, {0x80000000u, 0x7e7b3c12u}, {0xfffffffdu, 0x836bb53fu}};
    for (const auto& c : cases)
        EXPECT_EQ(TextureIdMap::Hash(c.key), c.hash) << c.key;
}

TEST(TextureIdMap, SixteenEntriesFitThirtyTwoBucketsAndTheSeventeenthGrowsToSixtyFour)
{
    TextureIdMap map;
    EXPECT_EQ(map.GetBucketCount(), 32u);
    // Sixteen of 32 buckets is exactly half, which still fits; one more new id passes half and
    // doubles the table.
    for (TextureID id = 1; id <= 16; ++id)
        map.Insert(id, MapRecord(id));
    EXPECT_EQ(map.GetBucketCount(), 32u);
    EXPECT_EQ(map.GetLiveCount(), 16u);
    map.Insert(17, MapRecord(17));
    EXPECT_EQ(map.GetBucketCount(), 64u);
    for (TextureID id = 1; id <= 17; ++id)
        EXPECT_EQ(map.Find(id), MapRecord(id)) << id;
}

TEST(TextureIdMap, SecondInsertOfAnIdReplacesItsRecord)
{
    TextureIdMap map;
    map.Insert(5, MapRecord(1));
    map.Insert(5, MapRecord(2));
    EXPECT_EQ(map.GetLiveCount(), 1u);
    EXPECT_EQ(map.Find(5), MapRecord(2));
}

TEST(TextureIdMap, ErasingAnAbsentIdChangesNothing)
{
    TextureIdMap map;
    map.Insert(3, MapRecord(3));
    EXPECT_EQ(map.Erase(4), 0);
    EXPECT_EQ(map.GetLiveCount(), 1u);
    // A marker left behind by a failed erase would show up here.
    EXPECT_EQ(map.GetDeletedCount(), 0u);
    EXPECT_EQ(map.Erase(3), 1);
    EXPECT_EQ(map.Erase(3), 0);
}

TEST(TextureIdMap, AnInsertAfterAnEraseReusesTheDeletedBucketOnItsProbePath)
{
    TextureIdMap map;
    const std::vector<TextureID> ids = IdsStartingInOneBucket(32, 3);
    map.Insert(ids[0], MapRecord(1));
    map.Insert(ids[1], MapRecord(2));
    const int firstBucket = map.FindBucket(ids[0]);
    const int secondBucket = map.FindBucket(ids[1]);
    // With both ids in one bucket the rest would prove nothing, so the test stops here.
    ASSERT_NE(firstBucket, secondBucket);
    EXPECT_EQ(map.Erase(ids[0]), 1);
    // The deleted bucket does not break the probe to the one behind it.
    EXPECT_EQ(map.Find(ids[1]), MapRecord(2));
    // This insert probes from the same start bucket; taking the deleted one brings the deleted
    // count from 1 back to 0.
    map.Insert(ids[2], MapRecord(3));
    EXPECT_EQ(map.FindBucket(ids[2]), firstBucket);
    EXPECT_EQ(map.GetDeletedCount(), 0u);
    EXPECT_EQ(map.GetLiveCount(), 2u);
}

TEST(TextureIdMap, ShrinksOnTheInsertAfterMostEntriesWereErased)
{
    TextureIdMap map;
    // The table doubles on passing half: entry 17 needs 64 buckets, entry 33 needs 128 and entry
    // 65 needs 256, where 100 still fit.
    for (TextureID id = 1; id <= 100; ++id)
        map.Insert(id, MapRecord(id));
    EXPECT_EQ(map.GetBucketCount(), 256u);
    for (TextureID id = 1; id <= 95; ++id)
        map.Erase(id);
    // Erasing alone never moves the entries.
    EXPECT_EQ(map.GetBucketCount(), 256u);
    // Five entries are left and this makes six, which fit the minimum of 32; the move also drops
    // the 95 deleted markers.
    map.Insert(1000, MapRecord(1000));
    EXPECT_EQ(map.GetBucketCount(), 32u);
    EXPECT_EQ(map.GetDeletedCount(), 0u);
    for (TextureID id = 96; id <= 100; ++id)
        EXPECT_EQ(map.Find(id), MapRecord(id)) << id;
    EXPECT_EQ(map.Find(1000), MapRecord(1000));
    EXPECT_EQ(map.Find(1), nullptr);
}

TEST(TextureIdMap, IdsAboveTwoToTheThirtyOneAreOrdinaryKeys)
{
    TextureIdMap map;
    const TextureID ids[] = {0x80000000u, 0x80000001u, 0xFFFFFFFDu};
    for (TextureID id : ids)
        map.Insert(id, MapRecord(id & 0xFFFF));
    for (TextureID id : ids)
        EXPECT_EQ(map.Find(id), MapRecord(id & 0xFFFF)) << std::hex << id;
    // The two marker patterns are never stored.
    map.Insert(TextureIdMap::kEmptyKey, MapRecord(7));
    map.Insert(TextureIdMap::kDeletedKey, MapRecord(8));
    EXPECT_EQ(map.GetLiveCount(), 3u);
    EXPECT_EQ(map.Find(TextureIdMap::kEmptyKey), nullptr);
    EXPECT_EQ(map.Find(TextureIdMap::kDeletedKey), nullptr);
}

TEST(TextureIdMap, GlobalMapAnswersNullAfterErase)
{
    // Holds only while no earlier test has left a global map behind.
    EXPECT_EQ(QueryTextureResource(1), nullptr);
    TextureIdMap::UpdateTexture(1, MapRecord(1)); // no map yet: nothing
    CreateTextureIdMap();
    ASSERT_NE(GetTextureIdMap(), nullptr);
    EXPECT_EQ(QueryTextureResource(1), nullptr);
    TextureIdMap::UpdateTexture(1, MapRecord(1));
    TextureIdMap::UpdateTexture(2, MapRecord(2));
    EXPECT_EQ(QueryTextureResource(1), MapRecord(1));
    EXPECT_EQ(TextureIdMap::RemoveTexture(1), 1);
    EXPECT_EQ(QueryTextureResource(1), nullptr);
    EXPECT_EQ(QueryTextureResource(2), MapRecord(2));
    EXPECT_EQ(TextureIdMap::RemoveTexture(1), 0);
    DestroyTextureIdMap();
    EXPECT_EQ(GetTextureIdMap(), nullptr);
    EXPECT_EQ(QueryTextureResource(2), nullptr);
    EXPECT_EQ(TextureIdMap::RemoveTexture(2), 0);
}
