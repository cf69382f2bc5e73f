// The lazily sorted sets of 128-bit keys and their difference.

#include "Runtime/GI/Enlighten/SortedHash128Set.h"

#include <gtest/gtest.h>

#include <vector>

namespace SortedHash128SetTests
{
Hash128 H(uint64_t first, uint64_t second = 0)
{
    return Hash128(first, second);
}

SortedHash128Set Of(const std::vector<Hash128>& keys)
{
    SortedHash128Set set;
    for (const Hash128& key : keys)
        set.Add(key);
    return set;
}

TEST(SortedHash128Set, ReadingSortsByBothHalvesAndDropsDuplicates)
{
    SortedHash128Set set = Of({H(2), H(1, 5), H(1, 2), H(2), H(~0ull)});
    ASSERT_EQ(set.size(), 4u);
    EXPECT_EQ(set[0], H(1, 2));
    EXPECT_EQ(set[1], H(1, 5));
    EXPECT_EQ(set[2], H(2));
    EXPECT_EQ(set[3], H(~0ull));
    EXPECT_TRUE(set.Contains(H(1, 5)));
    EXPECT_FALSE(set.Contains(H(1, 3)));
}

TEST(SortedHash128Set, RemovingMovesTheLastInAndTheNextReadSortsAgain)
{
    SortedHash128Set set = Of({H(1), H(2), H(3), H(4)});
    ASSERT_EQ(set.size(), 4u);
    EXPECT_TRUE(set.Remove(H(1)));
    EXPECT_FALSE(set.Remove(H(9)));
    ASSERT_EQ(set.size(), 3u);
    EXPECT_EQ(set[0], H(2));
    EXPECT_EQ(set[2], H(4));
}

TEST(SortedHash128Set, ContentHashesAreOfTheSortedKeys)
{
    const SortedHash128Set a = Of({H(3), H(1), H(2)});
    SortedHash128Set b = Of({H(1), H(2), H(3), H(3)});
    EXPECT_EQ(a.GetContentHash(), b.GetContentHash());
    b.Add(H(4));
    EXPECT_NE(a.GetContentHash(), b.GetContentHash());
    EXPECT_EQ(SortedHash128Set().GetContentHash(), Hash128(0, 0));
}

TEST(SortedHash128Set, DiffListsWhatToAddAndWhatToRemove)
{
    struct Case
    {
        std::vector<Hash128> current, wanted, added, removed;
    };
    const Case cases[] = {
        {{}, {}, {}, {}},
        {{H(1), H(2)}, {H(2), H(1)}, {}, {}},
        {{}, {H(2), H(1)}, {H(1), H(2)}, {}},
        {{H(1), H(2)}, {}, {}, {H(1), H(2)}},
        {{H(1), H(3), H(5)}, {H(2), H(3), H(4), H(6)}, {H(2), H(4), H(6)}, {H(1), H(5)}},
        {{H(5), H(6)}, {H(1), H(2)}, {H(1), H(2)}, {H(5), H(6)}},
    };
    for (const Case& c : cases)
    {
        SortedHash128SetOf<DataHashAndGuid> current;
        for (const Hash128& key : c.current)
            current.Add(DataHashAndGuid{key, H(key.u64[0] + 100)});
        dynamic_array<Hash128> added;
        dynamic_array<DataHashAndGuid> removed;
        const size_t count = current.Diff(Of(c.wanted), added, removed);
        EXPECT_EQ(count, c.added.size() + c.removed.size());
        EXPECT_EQ(std::vector<Hash128>(added.begin(), added.end()), c.added);
        ASSERT_EQ(removed.size(), c.removed.size());
        for (size_t i = 0; i < removed.size(); ++i)
        {
            EXPECT_EQ(removed[i].dataHash, c.removed[i]);
            // The payload comes with the removed element.
            EXPECT_EQ(removed[i].guid, H(c.removed[i].u64[0] + 100));
        }
    }
}
} // namespace SortedHash128SetTests
