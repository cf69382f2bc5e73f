/*
 * Checks the split against a table of item, minimum and worker counts, and the append against a
 * layout worked out by hand. The split cases call the overload that takes a worker count, so the
 * results do not depend on the machine or on a job queue.
 */
#include "Runtime/Core/Jobs/JobBlocks.h"

#include <gtest/gtest.h>

namespace
{
struct SplitCase
{
    unsigned items, minimum, workers;
    // Expected start and size of each block; when empty, the general checks below are the ones
    // that apply.
    std::vector<std::pair<uint64_t, uint64_t>> blocks;
};

TEST(JobBlocks, SplitsItemsIntoBlocks)
{
    // With 3 workers the limit is 2 x 3 + 2 = 8 blocks, so 1000 items make 125 each.
    std::vector<std::pair<uint64_t, uint64_t>> eightOf125;
    for (int i = 0; i < 8; ++i)
        eightOf125.push_back({uint64_t(i) * 125, 125});
    const SplitCase cases[] = {
        {10, 4, 3, {{0, 4}, {4, 4}, {8, 2}}},
        {1000, 1, 3, eightOf125},
        {5, 1, 0, {{0, 5}}}, // no workers: one block
        {100, 1, 64, {}},    // at most 16 blocks (checked below)
        {0, 4, 3, {}},       // nothing to split
        {7, 0, 3, {}},       // no minimum
    };
    for (const SplitCase& c : cases)
    {
        unsigned count = CalculateJobBlockCount(c.items, c.minimum, c.workers);
        // One entry more than the count, so there is storage even for a count of 0.
        std::vector<BlockRange> out(count + 1);
        unsigned written = SplitIntoJobBlocksOfCount(out.data(), c.items, count);
        uint64_t covered = 0;
        for (unsigned i = 0; i < written; ++i)
        {
            // Starting where the previous block ended, together with the total checked after the
            // loop, rules out gaps and overlaps.
            EXPECT_EQ(covered, out[i].startIndex);
            EXPECT_EQ(written, out[i].rangesTotal);
            covered += out[i].rangeSize;
        }
        EXPECT_EQ(c.items, covered) << c.items << " items";
        // The 64-worker case is cut from 100 to 16 blocks; 7 items per block then need just 15 of
        // them.
        EXPECT_LE(written, 16u);
        if (!c.blocks.empty())
        {
            ASSERT_EQ(c.blocks.size(), written) << c.items << " items";
            for (unsigned i = 0; i < written; ++i)
            {
                EXPECT_EQ(c.blocks[i].first, out[i].startIndex);
                EXPECT_EQ(c.blocks[i].second, out[i].rangeSize);
            }
        }
    }
}

TEST(JobBlocks, AppendFillsBlocksUpToTheirCapacityAcrossSources)
{
    JobBlock blocks[4] = {};
    AppendToJobBlocksState state;
    state.blocks = blocks;
    state.blockCapacity = 10;
    JobBlockEntries entries;
    JobBlockEntrySources sources;

    AppendToJobBlocksResult a = AppendToJobBlocks(state, 7, entries, sources);
    AppendToJobBlocksResult b = AppendToJobBlocks(state, 15, entries, sources);
    EXPECT_EQ(0u, a.firstEntry);
    EXPECT_EQ(1u, a.entryCount);
    EXPECT_EQ(1u, b.firstEntry);
    EXPECT_EQ(3u, b.entryCount);

    // Source 1 tops block 0 up with 3 items, fills block 1 and starts block 2.
    struct Expected
    {
        uint32_t start, count, source;
    } expected[] = {{0, 7, 0}, {0, 3, 1}, {3, 10, 1}, {13, 2, 1}};
    // These stop the test on a mismatch, because the loop below indexes both vectors up to 3.
    ASSERT_EQ(4u, entries.size());
    ASSERT_EQ(4u, sources.size());
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(expected[i].start, entries[i].startOffset) << "entry " << i;
        EXPECT_EQ(expected[i].count, entries[i].count) << "entry " << i;
        EXPECT_EQ(expected[i].source, sources[i]) << "entry " << i;
    }
    EXPECT_EQ(0u, blocks[0].firstEntry);
    EXPECT_EQ(2u, blocks[0].entryCount);
    EXPECT_EQ(2u, blocks[1].firstEntry);
    EXPECT_EQ(1u, blocks[1].entryCount);
    EXPECT_EQ(3u, blocks[2].firstEntry);
    EXPECT_EQ(1u, blocks[2].entryCount);
    // Block 2 stays open with 2 of its 10 places used, so a third source would continue there.
    EXPECT_EQ(2, state.currentBlock);
    EXPECT_EQ(2u, state.itemsInBlock);
    EXPECT_EQ(2u, state.sourceIndex);
}

TEST(JobBlocks, AppendWithoutCapacityAddsNothing)
{
    // The blocks pointer stays null: with no capacity the call must return before it touches a
    // block.
    AppendToJobBlocksState state;
    state.blockCapacity = 0;
    JobBlockEntries entries;
    JobBlockEntrySources sources;
    EXPECT_EQ(0u, AppendToJobBlocks(state, 5, entries, sources).entryCount);
    EXPECT_TRUE(entries.empty());
}
} // namespace
