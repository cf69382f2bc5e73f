/*
 * Exercises List and ListNode by linking five fixture nodes into local lists and comparing the
 * values read back. Node i stands for the item with value i, so an expected order doubles as a
 * list of node indices. Order is read forwards by Values and backwards by ValuesReversed, since
 * each walk follows only one of the two links.
 */
#include "Runtime/Core/Containers/LinkedList.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
struct Item
{
    int value;
};
typedef ListNode<Item> ItemNode;
typedef List<ItemNode> ItemList;

class LinkedListTest : public ::testing::Test
{
protected:
    LinkedListTest()
    {
        for (int i = 0; i < kCount; ++i)
        {
            items[i].value = i;
            nodes[i].SetData(&items[i]);
        }
    }
    ~LinkedListTest() override
    {
        // Test lists are locals whose destructors unlink their nodes first; for a node in no list
        // this does nothing.
        for (ItemNode& node : nodes)
            node.RemoveFromList();
    }

    static std::vector<int> Values(ItemList& list)
    {
        std::vector<int> out;
        for (ItemList::iterator it = list.begin(); it != list.end(); ++it)
            out.push_back(it->GetData()->value);
        return out;
    }
    // Walks backwards too, so a broken back link shows.
    static std::vector<int> ValuesReversed(ItemList& list)
    {
        std::vector<int> out;
        // The end position is the sentinel, which has no item, so the loop steps back before
        // reading.
        ItemList::iterator it = list.end();
        while (it != list.begin())
        {
            --it;
            // Inserting at the front restores forward order, so the result compares directly with
            // Values.
            out.insert(out.begin(), it->GetData()->value);
        }
        return out;
    }

    void Fill(ItemList& list, const std::vector<int>& values)
    {
        // A repeated value would move its node to the tail, not add it twice.
        for (int v : values)
            list.push_back(nodes[v]);
    }

    static constexpr int kCount = 5;
    Item items[kCount];
    ItemNode nodes[kCount];
};

TEST_F(LinkedListTest, NewNodesAndListsAreUnlinkedAndEmpty)
{
    ItemList list;
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(list.begin(), list.end());
    EXPECT_FALSE(nodes[0].IsInList());
    EXPECT_EQ(nodes[0].GetNext(), nullptr);
    EXPECT_EQ(nodes[0].GetPrev(), nullptr);
    EXPECT_FALSE(nodes[0].RemoveFromList());
}

TEST_F(LinkedListTest, KeepsAppendingOrderBothWays)
{
    ItemList list;
    list.push_back(nodes[2]);
    list.push_back(nodes[0]);
    list.push_front(nodes[4]);
    // The node goes in before the given position: 4, 2, 0 becomes 4, 2, 1, 0.
    list.insert(ItemList::iterator(&nodes[0]), nodes[1]);
    EXPECT_EQ(Values(list), (std::vector<int>{4, 2, 1, 0}));
    EXPECT_EQ(ValuesReversed(list), Values(list));
    EXPECT_EQ(list.size_slow(), 4u);
    EXPECT_EQ(list.front().GetData()->value, 4);
    EXPECT_EQ(list.back().GetData()->value, 0);
}

TEST_F(LinkedListTest, UnlinkingWithoutTheListClearsBothLinks)
{
    ItemList list;
    for (ItemNode& node : nodes)
        list.push_back(node);
    // Takes out the first, a middle and the last node, so the sentinel's links get patched as well
    // as a neighbour's.
    EXPECT_TRUE(nodes[0].RemoveFromList());
    EXPECT_TRUE(nodes[2].RemoveFromList());
    EXPECT_TRUE(nodes[4].RemoveFromList());
    EXPECT_EQ(nodes[2].GetNext(), nullptr);
    EXPECT_EQ(nodes[2].GetPrev(), nullptr);
    EXPECT_EQ(Values(list), (std::vector<int>{1, 3}));
    EXPECT_EQ(ValuesReversed(list), (std::vector<int>{1, 3}));
}

TEST_F(LinkedListTest, PushingALinkedNodeMovesItFromItsOldList)
{
    ItemList a, b;
    Fill(a, {0, 1, 2});
    b.push_back(nodes[1]);
    EXPECT_EQ(Values(a), (std::vector<int>{0, 2}));
    EXPECT_EQ(Values(b), (std::vector<int>{1}));
    a.push_back(nodes[0]);
    EXPECT_EQ(Values(a), (std::vector<int>{2, 0}));
    EXPECT_EQ(ValuesReversed(a), (std::vector<int>{2, 0}));
}

TEST_F(LinkedListTest, AppendSplicesInOrderAndEmptiesTheSource)
{
    struct Case
    {
        std::vector<int> target, source;
    };
    // Target and source share no value within a case, since one node cannot be in both lists.
    const Case cases[] = {{{0, 1}, {2, 3, 4}}, {{}, {2, 3}}, {{0, 1}, {}}, {{}, {}}};
    for (const Case& c : cases)
    {
        ItemList target, source;
        Fill(target, c.target);
        Fill(source, c.source);
        target.append(source);
        std::vector<int> expected = c.target;
        expected.insert(expected.end(), c.source.begin(), c.source.end());
        // This has to come before nodes[4] is pushed onto source, which in the first case pulls it
        // out of target.
        EXPECT_EQ(Values(target), expected);
        EXPECT_EQ(ValuesReversed(target), expected);
        EXPECT_TRUE(source.empty());
        // The emptied source is usable again.
        source.push_back(nodes[kCount - 1]);
        EXPECT_EQ(Values(source), (std::vector<int>{kCount - 1}));
        target.clear();
        source.clear();
    }
}

TEST_F(LinkedListTest, SwapExchangesContentsIncludingEmptyOnes)
{
    ItemList a, b;
    Fill(a, {0, 1, 2});
    a.swap(b);
    EXPECT_TRUE(a.empty());
    EXPECT_EQ(Values(b), (std::vector<int>{0, 1, 2}));
    // Nodes 3 and 4 are in no list here, so b keeps its contents.
    Fill(a, {3, 4});
    a.swap(b);
    EXPECT_EQ(Values(a), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(ValuesReversed(b), (std::vector<int>{3, 4}));
}

TEST_F(LinkedListTest, DestroyingAListUnlinksItsNodes)
{
    {
        ItemList list;
        Fill(list, {0, 1});
    }
    // The nodes outlive the list, so its destructor must not leave them pointing at its sentinel.
    EXPECT_FALSE(nodes[0].IsInList());
    EXPECT_FALSE(nodes[1].IsInList());
    EXPECT_FALSE(nodes[0].RemoveFromList());
}

} // namespace
