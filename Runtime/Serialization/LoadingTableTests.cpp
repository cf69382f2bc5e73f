#include "Runtime/Serialization/LoadingTable.h"

#include <gtest/gtest.h>

#include <random>
#include <unordered_map>

namespace
{
LoadingTableEntry Entry(int32_t id)
{
    return LoadingTableEntry{id, nullptr, reinterpret_cast<Object*>(uintptr_t(id) * 16), false, false, id % 3 == 0};
}

TEST(LoadingTableTests, FindInsertEraseBasics)
{
    LoadingTable table;
    EXPECT_EQ(table.BucketCount(), 32u);
    EXPECT_EQ(table.Find(2), nullptr);
    LoadingTableEntry& inserted = table.Insert(Entry(2));
    EXPECT_EQ(inserted.instanceID, 2);
    inserted.loaded = true;
    // A second insert leaves the entry as it is.
    LoadingTableEntry again = Entry(2);
    again.object = nullptr;
    EXPECT_TRUE(table.Insert(again).loaded);
    EXPECT_EQ(table.Insert(again).object, Entry(2).object);
    EXPECT_EQ(table.Size(), 1u);
    // The reserved keys are never found.
    EXPECT_EQ(table.Find(LoadingTable::kEmptyKey), nullptr);
    EXPECT_EQ(table.Find(LoadingTable::kDeletedKey), nullptr);
    EXPECT_TRUE(table.Erase(2));
    EXPECT_FALSE(table.Erase(2));
    EXPECT_EQ(table.Find(2), nullptr);
    EXPECT_TRUE(table.Empty());
}

TEST(LoadingTableTests, GrowsWhenMoreThanHalfFull)
{
    LoadingTable table;
    for (int32_t id = 1; id <= 16; ++id)
        table.Insert(Entry(id * 2));
    EXPECT_EQ(table.BucketCount(), 32u);
    table.Insert(Entry(34));
    EXPECT_EQ(table.BucketCount(), 64u);
    for (int32_t id = 18; id <= 32; ++id)
        table.Insert(Entry(id * 2));
    EXPECT_EQ(table.BucketCount(), 64u);
    table.Insert(Entry(66));
    EXPECT_EQ(table.BucketCount(), 128u);
    for (int32_t id = 1; id <= 33; ++id)
        ASSERT_NE(table.Find(id * 2), nullptr) << id;
}

TEST(LoadingTableTests, ShrinksAtTheNextInsertBelowAFifthButNotUnder32)
{
    LoadingTable table;
    for (int32_t id = 0; id < 65; ++id)
        table.Insert(Entry(id));
    ASSERT_EQ(table.BucketCount(), 256u);
    // 52 of 256 is more than a fifth: no shrink.
    for (int32_t id = 52; id < 65; ++id)
        table.Erase(id);
    table.Insert(Entry(1000));
    EXPECT_EQ(table.BucketCount(), 256u);
    // 10 of 256 is less: halved until 10 is at least a fifth of the count.
    for (int32_t id = 9; id < 52; ++id)
        table.Erase(id);
    EXPECT_EQ(table.BucketCount(), 256u); // erasing never moves entries
    table.Insert(Entry(1001));
    EXPECT_EQ(table.BucketCount(), 32u);
    EXPECT_EQ(table.Size(), 11u);
    for (int32_t id = 0; id < 9; ++id)
        EXPECT_NE(table.Find(id), nullptr);
    EXPECT_NE(table.Find(1000), nullptr);

    for (int32_t id = 0; id < 9; ++id)
        table.Erase(id);
    table.Insert(Entry(1002));
    EXPECT_EQ(table.BucketCount(), 32u);
}

TEST(LoadingTableTests, CollidingKeysProbeAndSurviveErasure)
{
    // Keys that share their home bucket in a 32-bucket table.
    std::vector<int32_t> colliding;
    const uint32_t home = LoadingTable::Hash(2) & 31u;
    for (int32_t id = 2; colliding.size() < 8; id += 2)
        if ((LoadingTable::Hash(id) & 31u) == home)
            colliding.push_back(id);
    LoadingTable table;
    for (int32_t id : colliding)
        table.Insert(Entry(id));
    ASSERT_EQ(table.BucketCount(), 32u);
    // Erasing the head of the chain must not hide the keys behind it.
    table.Erase(colliding[0]);
    table.Erase(colliding[3]);
    for (size_t i = 0; i < colliding.size(); ++i)
        EXPECT_EQ(table.Find(colliding[i]) != nullptr, i != 0 && i != 3) << i;
    // A reinsert reuses a deleted bucket and is found again.
    table.Insert(Entry(colliding[3]));
    EXPECT_NE(table.Find(colliding[3]), nullptr);
    EXPECT_EQ(table.Size(), colliding.size() - 1);
}

TEST(LoadingTableTests, RandomisedAgainstAReferenceMap)
{
    std::mt19937 random(20240531u);
    std::uniform_int_distribution<int32_t> key(0, 600);
    std::uniform_int_distribution<int> action(0, 9);
    LoadingTable table;
    std::unordered_map<int32_t, LoadingTableEntry> reference;
    for (int step = 0; step < 20000; ++step)
    {
        const int32_t id = key(random) * 2;
        const int a = action(random);
        if (a < 5)
        {
            table.Insert(Entry(id));
            reference.emplace(id, Entry(id));
        }
        else if (a < 9)
        {
            EXPECT_EQ(table.Erase(id), reference.erase(id) == 1);
        }
        else
        {
            const LoadingTableEntry* found = table.Find(id);
            ASSERT_EQ(found != nullptr, reference.count(id) == 1);
            if (found)
            {
                EXPECT_EQ(found->object, reference[id].object);
            }
        }
        ASSERT_EQ(table.Size(), reference.size());
        ASSERT_LE(table.Size() * 2, table.BucketCount());
        if (step == 15000)
        {
            // Empty most of the table to exercise shrinking.
            for (int32_t k = 0; k <= 1200; k += 2)
            {
                if (k % 10 != 0 && reference.erase(k) == 1)
                {
                    EXPECT_TRUE(table.Erase(k));
                }
            }
        }
    }
    size_t visited = 0;
    table.ForEach(
        [&](LoadingTableEntry& entry)
        {
            ++visited;
            EXPECT_EQ(reference.count(entry.instanceID), 1u);
        });
    EXPECT_EQ(visited, reference.size());

    dynamic_array<int32_t> sorted;
    table.GetSortedInstanceIDs(sorted);
    ASSERT_EQ(sorted.size(), reference.size());
    for (size_t i = 1; i < sorted.size(); ++i)
        EXPECT_LT(sorted[i - 1], sorted[i]);
}

// A probe is taken, other keys change (growing, shrinking, reusing deleted
// buckets) and the probed key is then inserted and found through the probe:
// a stale probe must never place a key twice or in the wrong bucket.
TEST(LoadingTableTests, ProbesStayCorrectAcrossOtherChanges)
{
    std::mt19937 random(20261217u);
    std::uniform_int_distribution<int32_t> key(0, 400);
    std::uniform_int_distribution<int> action(0, 5);
    LoadingTable table;
    std::unordered_map<int32_t, LoadingTableEntry> reference;
    for (int step = 0; step < 20000; ++step)
    {
        const int32_t id = key(random) * 2;
        LoadingTable::Probe probe;
        const bool present = table.Find(id, probe) != nullptr;
        ASSERT_EQ(present, reference.count(id) == 1);

        const int32_t other = key(random) * 2;
        switch (action(random))
        {
        case 0:
        case 1:
            table.Insert(Entry(other));
            reference.emplace(other, Entry(other));
            break;
        case 2:
            EXPECT_EQ(table.Erase(other), reference.erase(other) == 1);
            break;
        default: // nothing changed: the probe stands for the lookup
            EXPECT_EQ(table.FindUnlessProbed(id, probe) != nullptr, present);
            break;
        }

        LoadingTableEntry& inserted = table.Insert(Entry(id), probe);
        reference.emplace(id, Entry(id));
        ASSERT_EQ(inserted.instanceID, id);
        ASSERT_EQ(table.Size(), reference.size());
        const LoadingTableEntry* found = table.FindAt(id, probe);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found, table.Find(id));
        if (step % 7 == 0)
        {
            EXPECT_TRUE(table.Erase(id));
            reference.erase(id);
            EXPECT_EQ(table.FindAt(id, probe), nullptr);
        }
    }
    size_t visited = 0;
    table.ForEach([&](LoadingTableEntry& entry) { visited += reference.count(entry.instanceID); });
    EXPECT_EQ(visited, reference.size());
}

// Keys inside an indexed range are found by position, the others by hash;
// both must agree with a reference map while ranges come and go, entries
// are erased in bulk (the entries are compacted at the next rebuild) and
// probes are reused.
TEST(LoadingTableTests, IndexedRangesAgreeWithAReferenceMap)
{
    struct RangeCase
    {
        int step;
        int32_t first;
        int32_t last;
        bool indexed;
    };
    const RangeCase ranges[] = {
        {0, 100, 700, true},       // over keys not yet inserted
        {7500, 2, 1200, true},     // over entries already there
        {9000, 2, 2000000, false}, // too sparse: hash alone
        {12000, 401, 801, true},   // odd start: even keys stay hashed
        {18000, 600, 600, true},   // a single key
    };
    std::mt19937 random(20261219u);
    std::uniform_int_distribution<int32_t> key(1, 1200);
    std::uniform_int_distribution<int> action(0, 9);
    LoadingTable table;
    std::unordered_map<int32_t, LoadingTableEntry> reference;
    size_t nextRange = 0;
    for (int step = 0; step < 24000; ++step)
    {
        if (nextRange < std::size(ranges) && ranges[nextRange].step == step)
        {
            const RangeCase& range = ranges[nextRange++];
            EXPECT_EQ(table.IndexRange(range.first, range.last, 700, false), range.indexed) << range.step;
        }
        const int32_t id = key(random);
        const int a = action(random);
        if (a < 5)
        {
            LoadingTable::Probe probe;
            const bool present = table.Find(id, probe) != nullptr;
            ASSERT_EQ(present, reference.count(id) == 1) << id;
            EXPECT_EQ(table.Insert(Entry(id), probe).instanceID, id);
            reference.emplace(id, Entry(id));
            ASSERT_EQ(table.FindAt(id, probe), table.Find(id));
        }
        else if (a < 8)
        {
            EXPECT_EQ(table.Erase(id), reference.erase(id) == 1) << id;
        }
        else
        {
            const LoadingTableEntry* found = table.Find(id);
            ASSERT_EQ(found != nullptr, reference.count(id) == 1) << id;
            if (found)
            {
                EXPECT_EQ(found->instanceID, id);
                EXPECT_EQ(found->object, reference[id].object);
            }
        }
        ASSERT_EQ(table.Size(), reference.size());
        if (step % 3000 == 2999)
        {
            // Most entries go at once, as after a large load.
            for (int32_t k = 1; k <= 1200; ++k)
                if (k % 11 != 0 && reference.erase(k) == 1)
                {
                    ASSERT_NE(table.Find(k), nullptr) << k;
                    table.Erase(*table.Find(k));
                }
        }
    }
    for (int32_t k = 1; k <= 1200; ++k)
        ASSERT_EQ(table.Find(k) != nullptr, reference.count(k) == 1) << k;
    size_t visited = 0;
    table.ForEach([&](LoadingTableEntry& entry) { visited += reference.count(entry.instanceID); });
    EXPECT_EQ(visited, reference.size());
    table.Clear();
    EXPECT_EQ(table.Find(600), nullptr);
    table.Insert(Entry(600));
    EXPECT_NE(table.Find(600), nullptr);
}

// Only a key of a fresh range that the table has never held may be taken as
// having no object anywhere: not once inserted, not after its erasure (the
// object went on to the object table), not after a rebuild that moved the
// entries, and never for a range that was not fresh.
TEST(LoadingTableTests, NeverHeldOnlyForFreshRangeKeysNeverInserted)
{
    LoadingTable table;
    table.Insert(Entry(50)); // before the range, outside it
    ASSERT_TRUE(table.IndexRange(100, 298, 100, true));
    EXPECT_TRUE(table.NeverHeld(100));
    EXPECT_TRUE(table.NeverHeld(298));
    EXPECT_FALSE(table.NeverHeld(101)); // odd: not a range key
    EXPECT_FALSE(table.NeverHeld(98));
    EXPECT_FALSE(table.NeverHeld(300));
    EXPECT_FALSE(table.NeverHeld(50));
    for (int32_t id = 100; id < 200; id += 2)
        table.Insert(Entry(id));
    for (int32_t id = 100; id < 190; id += 2)
        table.Erase(id);
    // Many erased slots: the next insertion rebuilds and compacts.
    table.Insert(Entry(250));
    for (int32_t id = 100; id < 200; id += 2)
    {
        EXPECT_FALSE(table.NeverHeld(id)) << id;
        EXPECT_EQ(table.Find(id) != nullptr, id >= 190) << id;
    }
    EXPECT_FALSE(table.NeverHeld(250));
    EXPECT_NE(table.Find(250), nullptr);
    EXPECT_TRUE(table.NeverHeld(252));

    ASSERT_TRUE(table.IndexRange(100, 298, 100, false));
    EXPECT_FALSE(table.NeverHeld(252));
    EXPECT_NE(table.Find(192), nullptr); // entries found again through the new index
    ASSERT_TRUE(table.IndexRange(400, 498, 100, true));
    table.Clear();
    EXPECT_FALSE(table.NeverHeld(400));
}

// Erasing a list at once must leave what erasing it key by key leaves: the
// same entries visited in list order (absent and repeated keys skipped), the
// same survivors, the same bucket count, and after further insertions the
// same walk order.
TEST(LoadingTableTests, EraseEachMatchesErasingOneAtATime)
{
    struct EraseCase
    {
        const char* name;
        bool indexed;
        bool everything;
    };
    const EraseCase cases[] = {
        {"hashed, part", false, false},
        {"hashed, everything", false, true},
        {"indexed, part", true, false},
        {"indexed, everything", true, true},
    };
    for (const EraseCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        LoadingTable bulk;
        LoadingTable single;
        for (LoadingTable* table : {&bulk, &single})
        {
            if (c.indexed)
                table->IndexRange(2, 2000, 1000, true);
            table->Reserve(700);
            for (int32_t id = 2; id <= 1400; id += 2)
                table->Insert(Entry(id));
        }
        std::vector<int32_t> list{5000, 8}; // absent first, then a repeat later
        for (int32_t id = 1400; id >= 2; id -= 2)
            if (c.everything || id % 6 != 0)
                list.push_back(id);
        list.push_back(8);

        std::vector<int32_t> visited;
        bulk.EraseEach(list.data(), list.size(),
                       [&](LoadingTableEntry& entry)
                       {
                           EXPECT_EQ(entry.object, Entry(entry.instanceID).object);
                           visited.push_back(entry.instanceID);
                       });
        std::vector<int32_t> expected;
        for (int32_t id : list)
            if (single.Erase(id))
                expected.push_back(id);
        EXPECT_EQ(visited, expected);
        EXPECT_EQ(bulk.Size(), single.Size());
        EXPECT_EQ(bulk.BucketCount(), single.BucketCount());
        for (int32_t id = 2; id <= 1400; id += 2)
        {
            ASSERT_EQ(bulk.Find(id) != nullptr, single.Find(id) != nullptr) << id;
            EXPECT_FALSE(bulk.NeverHeld(id)) << id;
        }

        for (LoadingTable* table : {&bulk, &single})
            for (int32_t id = 3001; id < 3100; id += 2)
                table->Insert(Entry(id));
        EXPECT_EQ(bulk.BucketCount(), single.BucketCount());
        std::vector<int32_t> bulkOrder;
        std::vector<int32_t> singleOrder;
        bulk.ForEach([&](LoadingTableEntry& entry) { bulkOrder.push_back(entry.instanceID); });
        single.ForEach([&](LoadingTableEntry& entry) { singleOrder.push_back(entry.instanceID); });
        EXPECT_EQ(bulkOrder, singleOrder);
    }
}

TEST(LoadingTableTests, ReserveMakesRoomOnceAndKeepsEntries)
{
    LoadingTable table;
    for (int32_t id = 2; id <= 40; id += 2)
        table.Insert(Entry(id));
    for (int32_t id = 2; id <= 36; id += 2)
        table.Erase(id); // leaves the table ready to shrink
    table.Reserve(1000);
    const size_t reserved = table.BucketCount();
    EXPECT_GE(reserved, 2 * (table.Size() + 1000));
    for (int32_t id = 100; id < 100 + 2 * 1000; id += 2)
        table.Insert(Entry(id));
    EXPECT_EQ(table.BucketCount(), reserved);
    EXPECT_EQ(table.Size(), 1002u);
    EXPECT_NE(table.Find(38), nullptr);
    EXPECT_NE(table.Find(40), nullptr);
    EXPECT_EQ(table.Find(36), nullptr);
}

TEST(LoadingTableTests, WalkMayEraseWhatItVisitsAndClearResets)
{
    LoadingTable table;
    for (int32_t id = 0; id < 200; ++id)
        table.Insert(Entry(id));
    ASSERT_EQ(table.BucketCount(), 512u);
    table.ForEach([&](LoadingTableEntry& entry) { table.Erase(entry.instanceID); });
    EXPECT_TRUE(table.Empty());
    table.Insert(Entry(5));
    table.Clear();
    EXPECT_TRUE(table.Empty());
    EXPECT_EQ(table.BucketCount(), 32u);
    EXPECT_EQ(table.Find(5), nullptr);
}
} // namespace
