/*
 * Tests the behaviour table from key order through lookup to its stored form. Tables are built by
 * hand in key order, then queried through a helper that gathers the visited positions, so a
 * skipped position shows as a missing element. The stream tests compare exact bytes in both byte
 * orders and read them back, and the last test checks the type names of the stored fields.
 */
#include "Runtime/Animator/Controller/StateMachineBehaviourVectorDescription.h"

#include "Runtime/Animator/AnimatorBlocksForTests.h"
#include "Runtime/Serialization/Transfer/TransferRoundTripForTests.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using namespace animator;
using namespace TransferTesting;
using AnimatorTesting::StreamBytes;

// Pairs are appended as given and not sorted, so callers must list them in key order for lookups
// to work.
StateMachineBehaviourVectorDescription
MakeBehaviourTable(std::initializer_list<StateMachineBehaviourVectorDescription::RangePair> pairs,
                   std::initializer_list<uint32_t> indices)
{
    StateMachineBehaviourVectorDescription table;
    for (const auto& pair : pairs)
        table.m_StateMachineBehaviourRanges.push_back(pair);
    for (uint32_t index : indices)
        table.m_StateMachineBehaviourIndices.push_back(index);
    return table;
}

// Returns the positions in the order they are visited, which is the order of the index list and
// not a sorted one.
std::vector<uint32_t> BehaviourTablePositions(const StateMachineBehaviourVectorDescription& table, StateKey key,
                                              uint32_t behaviourCount)
{
    std::vector<uint32_t> positions;
    table.ForEachBehaviour(key, behaviourCount, [&](uint32_t p) { positions.push_back(p); });
    return positions;
}

TEST(BehaviourTable, KeysOrderByUnsignedStateThenSignedLayer)
{
    // Layer -1 must sort before layer 0; compared as unsigned it would be the largest layer.
    EXPECT_TRUE((StateKey{5, -1} < StateKey{5, 0}));
    EXPECT_FALSE((StateKey{5, 1} < StateKey{5, 0}));
    EXPECT_FALSE((StateKey{5, 1} == StateKey{5, 0}));
    EXPECT_TRUE((StateKey{1, 7} < StateKey{0x80000000u, 0})) << "0x80000000 sorts after 1";
    const StateKey fresh;
    EXPECT_EQ(fresh.m_StateID, 0u);
    EXPECT_EQ(fresh.m_LayerIndex, -1);
}

TEST(BehaviourTable, LookupsFindTheSliceOfTheirKeyAndSkipPositionsPastTheList)
{
    // Each pair reads {state, layer}, {start, count}. The slices need not follow the key order:
    // (5, -1) comes second but takes entry 9, the last one, which holds 5. Key (5, 0) takes
    // entries 2 to 4, which hold 0, 1 and 2.
    const auto table = MakeBehaviourTable(
        {{{1, 0}, {0, 2}}, {{5, -1}, {9, 1}}, {{5, 0}, {2, 3}}, {{5, 1}, {5, 1}}, {{0x80000000u, 0}, {6, 2}}},
        {10, 11, 0, 1, 2, 3, 7, 40, 4, 5});
    EXPECT_EQ(BehaviourTablePositions(table, {5, 0}, 8), (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_EQ(BehaviourTablePositions(table, {5, 1}, 8), (std::vector<uint32_t>{3}));
    EXPECT_EQ(BehaviourTablePositions(table, {5, -1}, 8), (std::vector<uint32_t>{5}));
    // Entries 6 and 7 are 7 and 40: 40 lies past a list of 8 behaviours.
    EXPECT_EQ(BehaviourTablePositions(table, {0x80000000u, 0}, 8), (std::vector<uint32_t>{7}));
    // 10 and 11 both lie past the list.
    EXPECT_EQ(BehaviourTablePositions(table, {1, 0}, 8), (std::vector<uint32_t>{}));
    // The search for (5, 2) stops at the key of state 0x80000000 and that for (2, 0) at (5, -1);
    // neither is equal, so both give null.
    EXPECT_EQ(table.FindRange({5, 2}), nullptr);
    EXPECT_EQ(table.FindRange({2, 0}), nullptr);
    ASSERT_NE(table.FindRange({5, 0}), nullptr);
    EXPECT_EQ(table.FindRange({5, 0})->m_StartIndex, 2u);

    // A range that runs past the index list stops at its end.
    const auto shortTable = MakeBehaviourTable({{{3, 0}, {1, 5}}}, {0, 1, 2});
    // The range would cover entries 1 to 5, but the list has three, so only entries 1 and 2 are
    // visited.
    EXPECT_EQ(BehaviourTablePositions(shortTable, {3, 0}, 8), (std::vector<uint32_t>{1, 2}));

    StateMachineBehaviourVectorDescription empty;
    // With no pairs the search ends at once at the end of the array, which must not be read.
    EXPECT_EQ(empty.FindRange({0, -1}), nullptr);
    EXPECT_TRUE(BehaviourTablePositions(empty, {0, 0}, 8).empty());
}

TEST(BehaviourTable, StreamsAsPairsOfFourValuesThenTheIndicesInBothByteOrders)
{
    auto table = MakeBehaviourTable({{{5, -1}, {0, 1}}, {{0x80000000u, 2}, {1, 2}}}, {4, 5, 6});
    for (bool swapped : {false, true})
    {
        SCOPED_TRACE(swapped);
        dynamic_array<uint8_t> bytes = swapped ? WriteField<true>(table) : WriteField<false>(table);
        StreamBytes expected(swapped);
        // The number of pairs comes first, then state, layer, start and count for each of the two.
        expected.U32(2).U32(5).I32(-1).U32(0).U32(1).U32(0x80000000u).U32(2).U32(1).U32(2);
        // The index list follows in the same way: its count of 3, then the values.
        expected.U32(3).U32(4).U32(5).U32(6);
        EXPECT_EQ(ToVector(bytes), expected.Get());
        StateMachineBehaviourVectorDescription read;
        if (swapped)
            ReadField<true>(bytes, read);
        else
            ReadField<false>(bytes, read);
        // An ASSERT, because the next lines read element 1, which a shorter result would not have.
        ASSERT_EQ(read.m_StateMachineBehaviourRanges.size(), 2u);
        EXPECT_EQ(read.m_StateMachineBehaviourRanges[1].first, (StateKey{0x80000000u, 2}));
        EXPECT_EQ(read.m_StateMachineBehaviourRanges[1].second.m_Count, 2u);
        EXPECT_EQ(read.m_StateMachineBehaviourIndices.size(), 3u);
        EXPECT_EQ(read.m_StateMachineBehaviourIndices[2], 6u);
    }
}

TEST(BehaviourTable, TheTypeTreeNamesAMapOfStateKeysAndRanges)
{
    // The table stays empty: the nodes for pairs and their fields are expected even without any
    // element.
    StateMachineBehaviourVectorDescription table;
    TypeTree tree(kMemTypeTree);
    BuildFieldTree(tree, table);
    const struct
    {
        const char* path;
        const char* type;
    } cases[] = {
        {"value.m_StateMachineBehaviourRanges", "map"},
        {"value.m_StateMachineBehaviourRanges.Array.data", "pair"},
        {"value.m_StateMachineBehaviourRanges.Array.data.first", "StateKey"},
        {"value.m_StateMachineBehaviourRanges.Array.data.first.m_LayerIndex", "int"},
        {"value.m_StateMachineBehaviourRanges.Array.data.second.m_Count", "unsigned int"},
        {"value.m_StateMachineBehaviourIndices", "vector"},
        {"value.m_StateMachineBehaviourIndices.Array.data", "unsigned int"},
    };
    for (const auto& c : cases)
    {
        const TypeTreeIterator node = FindChildByPath(tree.Root(), c.path);
        // Stops before Type() is called on a node that was not found.
        ASSERT_FALSE(node.IsNull()) << c.path;
        EXPECT_STREQ(node.Type(), c.type) << c.path;
    }
}
} // namespace
