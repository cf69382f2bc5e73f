/*
 * Checks both sorters against answers that are easy to trust: hand-written ranks, and the standard
 * library's stable sort with the same keys. The first two tests call RadixSorter and read back its
 * ranks. The last two drive RecordRadixSort through its full order of calls: count every record,
 * place every record, then finish. Random inputs come from fixed seeds, so a failing run repeats
 * exactly.
 */
#include "Runtime/Meshes/RadixSorter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

namespace
{
std::vector<uint32_t> Ranks(const RadixSorter& sorter, size_t count)
{
    // A copy, because the pointer leads into the sorter's own array, which a later Sort may
    // rewrite.
    return std::vector<uint32_t>(sorter.GetRanks(), sorter.GetRanks() + count);
}
} // namespace

TEST(RadixSorterTest, OrdersUnsignedAndSignedKeys)
{
    const std::vector<uint32_t> keys = {5, 0x80000000u, 1, 0xFFFFFFFFu, 0, 300};
    RadixSorter sorter;
    ASSERT_TRUE(sorter.Sort(keys.data(), keys.size(), false));
    // In unsigned order the keys are 0, 1, 5, 300, 0x80000000 and 0xFFFFFFFF, found at indices 4,
    // 2, 0, 5, 1 and 3.
    EXPECT_EQ(Ranks(sorter, keys.size()), (std::vector<uint32_t>{4, 2, 0, 5, 1, 3}));
    // As signed values 0x80000000 is the smallest and 0xFFFFFFFF is -1.
    ASSERT_TRUE(sorter.Sort(keys.data(), keys.size(), true));
    EXPECT_EQ(Ranks(sorter, keys.size()), (std::vector<uint32_t>{1, 3, 4, 2, 0, 5}));
}

TEST(RadixSorterTest, MatchesAStableSortAndChainsKeys)
{
    std::mt19937 random(7);
    const size_t count = 2000;
    std::vector<uint32_t> primary(count), secondary(count);
    for (size_t i = 0; i < count; ++i)
    {
        // 2000 records over 16 values average 125 per value, so most of the final order rests on
        // what the secondary pass left behind.
        primary[i] = random() % 16; // many ties
        secondary[i] = uint32_t(random());
    }

    RadixSorter sorter;
    // The less important key goes first; the second call then starts from these ranks and keeps
    // their order among equal primaries.
    ASSERT_TRUE(sorter.Sort(secondary.data(), count, false));
    ASSERT_TRUE(sorter.Sort(primary.data(), count, false));

    std::vector<uint32_t> expected(count);
    std::iota(expected.begin(), expected.end(), 0u);
    std::stable_sort(expected.begin(), expected.end(),
                     [&](uint32_t a, uint32_t b)
                     { return primary[a] != primary[b] ? primary[a] < primary[b] : secondary[a] < secondary[b]; });
    EXPECT_EQ(Ranks(sorter, count), expected);

    // A new count starts from the identity order again.
    std::vector<uint32_t> same(10, 3);
    // Ten equal keys return the starting order unchanged, so any rank left from the 2000-entry
    // sorts would show.
    ASSERT_TRUE(sorter.Sort(same.data(), same.size(), false));
    std::vector<uint32_t> identity(10);
    std::iota(identity.begin(), identity.end(), 0u);
    EXPECT_EQ(Ranks(sorter, 10), identity);
}

namespace
{
// The whole sort in one go: the result is in scratch, records is left in no
// particular order. False when out of memory.
bool RadixSortRecords(uint64_t* records, uint64_t* scratch, size_t count, unsigned lowBit, unsigned keyBits)
{
    RecordRadixSort sort(count, lowBit, keyBits);
    if (!sort.IsReady())
        return false;
    const RecordRadixSort::Slots counting = sort.Counting();
    for (size_t i = 0; i < count; ++i)
        counting.Count(records[i]);
    const RecordRadixSort::Slots placing = sort.Placing(scratch);
    for (size_t i = 0; i < count; ++i)
        placing.Place(records[i]);
    // Placing has already copied each record to scratch, so records is free to serve as the spare
    // array.
    return sort.Finish(records, [](const uint64_t*, size_t) {});
}
} // namespace

TEST(RadixSorterTest, RecordsSortStablyByTheirKeyBitsAlone)
{
    struct Case
    {
        const char* name;
        size_t count;
        unsigned lowBit, keyBits;
        uint64_t keyRange; // keys drawn below this (0: any)
    };
    // In the long bucket case keys stay below 2^20 within 40 bits, so the top digit is zero for
    // all 5000 records and they share one bucket.
    const Case cases[] = {
        {"empty", 0, 4, 10, 0},         {"one", 1, 4, 10, 0},
        {"no key bits", 50, 8, 0, 0},   {"short buckets", 3000, 20, 30, 0},
        {"many ties", 3000, 12, 20, 7}, {"long buckets under one top digit", 5000, 16, 40, 1u << 20},
        {"whole word", 4000, 0, 64, 0}, {"key at the top", 2000, 40, 24, 0},
    };
    std::mt19937_64 random(3);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Shifting a 64-bit value by 64 is undefined, hence the separate case. With keyBits 0 the
        // mask is 0, all keys tie and the input order must survive.
        const uint64_t keyMask = c.keyBits == 64 ? ~uint64_t(0) : (uint64_t(1) << c.keyBits) - 1;
        std::vector<uint64_t> records(c.count);
        for (size_t i = 0; i < c.count; ++i)
        {
            // Random bits everywhere, the key among them: bits above and
            // below it must ride along without deciding the order.
            uint64_t key = random() & keyMask;
            if (c.keyRange != 0)
                key %= c.keyRange;
            records[i] = (random() & ~(keyMask << c.lowBit)) | (key << c.lowBit);
        }
        const auto keyOf = [&](uint64_t r) { return (r >> c.lowBit) & keyMask; };
        std::vector<uint64_t> expected = records;
        std::stable_sort(expected.begin(), expected.end(), [&](uint64_t a, uint64_t b) { return keyOf(a) < keyOf(b); });

        std::vector<uint64_t> scratch(c.count);
        ASSERT_TRUE(RadixSortRecords(records.data(), scratch.data(), c.count, c.lowBit, c.keyBits));
        EXPECT_EQ(scratch, expected);
    }
}

TEST(RadixSorterTest, RecordRunsArriveInOrderWithEqualKeysTogether)
{
    std::mt19937_64 random(9);
    const size_t count = 20000;
    const unsigned lowBit = 18, keyBits = 30;
    std::vector<uint64_t> records(count);
    // The largest key, 4999 * 0x30000 = 982843392, fits in 30 bits, and i below 20000 fits under
    // bit 18.
    for (size_t i = 0; i < count; ++i)
        records[i] = (random() % 5000 * 0x30000) << lowBit | i; // ties, and the index below the key
    std::vector<uint64_t> expected = records;
    // Comparing whole words is enough here: the rising index in the low bits breaks ties in input
    // order, just as a stable sort would.
    std::sort(expected.begin(), expected.end());

    RecordRadixSort sort(count, lowBit, keyBits);
    ASSERT_TRUE(sort.IsReady());
    const RecordRadixSort::Slots counting = sort.Counting();
    for (uint64_t r : records)
        counting.Count(r >> lowBit << lowBit); // the key alone is enough to count
    std::vector<uint64_t> out(count), spare(count);
    const RecordRadixSort::Slots placing = sort.Placing(out.data());
    for (uint64_t r : records)
        placing.Place(r);
    std::vector<uint64_t> visited;
    bool runsSplitTies = false;
    const auto visit = [&](const uint64_t* run, size_t length)
    {
        // A run never starts with the key the previous one ended with.
        if (!visited.empty() && length > 0 && (run[0] >> lowBit) == (visited.back() >> lowBit))
            runsSplitTies = true;
        visited.insert(visited.end(), run, run + length);
    };
    ASSERT_TRUE(sort.Finish(spare.data(), visit));
    EXPECT_FALSE(runsSplitTies);
    EXPECT_EQ(visited, expected);
    // Finish sorts each bucket where it lies, so the array itself must be ordered too, not just
    // the visited runs.
    EXPECT_EQ(out, expected);
}
