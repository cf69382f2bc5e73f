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
    return std::vector<uint32_t>(sorter.GetRanks(), sorter.GetRanks() + count);
}
} // namespace

TEST(RadixSorterTest, OrdersUnsignedAndSignedKeys)
{
    const std::vector<uint32_t> keys = {5, 0x80000000u, 1, 0xFFFFFFFFu, 0, 300};
    RadixSorter sorter;
    ASSERT_TRUE(sorter.Sort(keys.data(), keys.size(), false));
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
        primary[i] = random() % 16; // many ties
        secondary[i] = uint32_t(random());
    }

    RadixSorter sorter;
    ASSERT_TRUE(sorter.Sort(secondary.data(), count, false));
    ASSERT_TRUE(sorter.Sort(primary.data(), count, false));

    std::vector<uint32_t> expected(count);
    std::iota(expected.begin(), expected.end(), 0u);
    std::stable_sort(expected.begin(), expected.end(), [&](uint32_t a, uint32_t b) {
        return primary[a] != primary[b] ? primary[a] < primary[b] : secondary[a] < secondary[b];
    });
    EXPECT_EQ(Ranks(sorter, count), expected);

    // A new count starts from the identity order again.
    std::vector<uint32_t> same(10, 3);
    ASSERT_TRUE(sorter.Sort(same.data(), same.size(), false));
    std::vector<uint32_t> identity(10);
    std::iota(identity.begin(), identity.end(), 0u);
    EXPECT_EQ(Ranks(sorter, 10), identity);
}
