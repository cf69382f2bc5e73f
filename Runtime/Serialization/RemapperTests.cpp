/*
 * Pins down the exact IDs the remapper hands out, in both directions, with and without a reserved
 * range. Nearly every test starts from a fresh remapper, whose counter is at 0, so expected IDs
 * can be counted by hand: 2, 4, 6 and so on, with jumps where the counter is raised or a range is
 * reserved. The expectations within a test build on one another, so adding or moving a request
 * shifts the IDs after it. The edges of the 32-bit ID space and of 64-bit local identifiers are
 * reached directly. One test creates real objects to check the filter by the object table.
 */
#include "Runtime/Serialization/Remapper.h"

#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Serialization/SerializationTestClasses.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
SerializedObjectIdentifier Id(int32_t file, int64_t local)
{
    return SerializedObjectIdentifier(file, local);
}

// The remapper relies on this order: a file's pairs must be neighbours, with negative local
// identifiers ahead of positive ones.
TEST(SerializedObjectIdentifierTests, OrdersByFileThenLocalIdentifier)
{
    EXPECT_LT(Id(1, 100), Id(2, 0));
    EXPECT_LT(Id(2, -5), Id(2, 3));
    EXPECT_FALSE(Id(2, 3) < Id(2, 3));
    EXPECT_EQ(Id(2, 3), Id(2, 3));
    EXPECT_NE(Id(2, 3), Id(3, 3));
    // The default value is what the remapper writes out for an ID it does not know.
    EXPECT_EQ(SerializedObjectIdentifier(), Id(-1, 0));
}

TEST(RemapperTests, HandsOutEvenIDsFromTwoAndKeepsThem)
{
    Remapper remapper;
    EXPECT_EQ(remapper.GetOrCreateInstanceID(Id(0, 1)), 2);
    EXPECT_EQ(remapper.GetOrCreateInstanceID(Id(0, 2)), 4);
    EXPECT_EQ(remapper.GetOrCreateInstanceID(Id(1, 1)), 6);
    EXPECT_EQ(remapper.GetOrCreateInstanceID(Id(0, 1)), 2);
    // File index -1 gets 0 and leaves no entry, which is why three pairs are counted next.
    EXPECT_EQ(remapper.GetOrCreateInstanceID(Id(-1, 7)), 0);
    EXPECT_EQ(remapper.GetMappedCount(), 3u);

    remapper.RaiseHighestInstanceID(10000);
    // The counter went from 6 to 10000, so the next ID is 10002 and those between were given to no
    // object.
    EXPECT_EQ(remapper.GetOrCreateInstanceID(Id(3, 9)), 10002);
    // Raising never lowers.
    remapper.RaiseHighestInstanceID(50);
    EXPECT_EQ(remapper.GetOrCreateInstanceID(Id(3, 10)), 10004);

    SerializedObjectIdentifier out;
    ASSERT_TRUE(remapper.InstanceIDToSerializedObjectIdentifier(6, out));
    EXPECT_EQ(out, Id(1, 1));
    // 8 lies in that gap. The failed lookup also overwrites out, which still held (1, 1).
    EXPECT_FALSE(remapper.InstanceIDToSerializedObjectIdentifier(8, out));
    EXPECT_EQ(out, Id(-1, 0));
}

TEST(RemapperTests, MapNodesComeFromThePool)
{
    Remapper remapper;
    EXPECT_EQ(remapper.GetPool().GetBlockSize(), Remapper::kNodeBlockSize);
    // An unused remapper takes no bubble from the pool.
    EXPECT_EQ(remapper.GetPool().GetBubbleCount(), 0u);
    // Each identifier adds one node to each map. The integer bound below is 112000 / 16384 = 6.
    for (int i = 0; i < 1000; ++i)
        remapper.GetOrCreateInstanceID(Id(0, i));
    // 2000 nodes of 56 bytes in 16 KB bubbles.
    EXPECT_GE(remapper.GetPool().GetBubbleCount(), 2000u * 56u / 16384u);
}

TEST(RemapperTests, RemoveForgetsOnePairAndIgnoresUnknownIDs)
{
    Remapper remapper;
    const int32_t a = remapper.GetOrCreateInstanceID(Id(0, 1));
    const int32_t b = remapper.GetOrCreateInstanceID(Id(0, 2));
    // An unknown ID must leave both maps as they are.
    remapper.Remove(12345);
    EXPECT_EQ(remapper.GetMappedCount(), 2u);
    remapper.Remove(a);
    EXPECT_EQ(remapper.GetMappedCount(), 1u);
    SerializedObjectIdentifier out;
    EXPECT_FALSE(remapper.InstanceIDToSerializedObjectIdentifier(a, out));
    EXPECT_TRUE(remapper.InstanceIDToSerializedObjectIdentifier(b, out));
    // A removed pair gets a new ID; old IDs are never reused.
    EXPECT_EQ(remapper.GetOrCreateInstanceID(Id(0, 1)), 6);
}

TEST(RemapperTests, RemoveCompleteSerializedFileIndexTakesOnlyThatFile)
{
    Remapper remapper;
    // The four pairs get 2, 4, 6 and 8. File 2 ends with the largest possible local identifier and
    // file 3 starts with the smallest, so the two keys are direct neighbours and an off-by-one at
    // the boundary would take the wrong pair.
    remapper.GetOrCreateInstanceID(Id(1, 5));
    const int32_t a = remapper.GetOrCreateInstanceID(Id(2, -3));
    const int32_t b = remapper.GetOrCreateInstanceID(Id(2, std::numeric_limits<int64_t>::max()));
    remapper.GetOrCreateInstanceID(Id(3, std::numeric_limits<int64_t>::min()));

    LogCapture log;
    std::vector<int32_t> removed;
    // Index 7 sorts after all stored keys, so the walk begins at the end of the map and removes
    // nothing.
    remapper.RemoveCompleteSerializedFileIndex(7, removed);
    EXPECT_TRUE(removed.empty());
    EXPECT_EQ(remapper.GetMappedCount(), 4u);

    remapper.RemoveCompleteSerializedFileIndex(2, removed);
    // IDs come out in key order: -3 before the maximum.
    EXPECT_EQ(removed, (std::vector<int32_t>{a, b}));
    EXPECT_EQ(remapper.GetMappedCount(), 2u);
    SerializedObjectIdentifier out;
    EXPECT_FALSE(remapper.InstanceIDToSerializedObjectIdentifier(a, out));
    // 2 and 8 belong to the files on either side and must survive.
    EXPECT_TRUE(remapper.InstanceIDToSerializedObjectIdentifier(2, out));
    EXPECT_EQ(out, Id(1, 5));
    EXPECT_TRUE(remapper.InstanceIDToSerializedObjectIdentifier(8, out));
    // The walk logs an error if it meets a key of another file, so silence is part of the result.
    EXPECT_EQ(log.Count(), 0u);
}

TEST(RemapperTests, ReservedRangeConvertsByArithmetic)
{
    Remapper remapper;
    remapper.GetOrCreateInstanceID(Id(0, 1));                        // 2
    const int32_t mapped = remapper.GetOrCreateInstanceID(Id(5, 3)); // 4
    const size_t mappedCount = remapper.GetMappedCount();

    // The counter stands at 4, so the range is 6 to 6 + 2 x 10 = 26, both ends included.
    const int32_t start = remapper.ReserveRange(5, 10);
    EXPECT_EQ(start, 6);
    EXPECT_EQ(remapper.GetActiveRangeEnd(), 26);
    EXPECT_EQ(remapper.GetHighestInstanceID(), 26);

    struct Case
    {
        int64_t local;
        int32_t expected;
    };
    // Local identifier 3 was mapped before the range: the range still wins.
    for (const Case& c : {Case{0, 6}, Case{1, 8}, Case{3, 12}, Case{10, 26}})
        EXPECT_EQ(remapper.GetOrCreateInstanceID(Id(5, c.local)), c.expected) << c.local;
    // Arithmetic answers add no entries.
    EXPECT_EQ(remapper.GetMappedCount(), mappedCount);

    // Way back: ID 12 gives (12 - 6) / 2 = 3, the identifier that led to it.
    for (int32_t id = start; id <= 26; id += 2)
    {
        SerializedObjectIdentifier out;
        ASSERT_TRUE(remapper.InstanceIDToSerializedObjectIdentifier(id, out));
        EXPECT_EQ(out, Id(5, (id - start) / 2));
    }
    // Other files go through the maps, above the range.
    EXPECT_EQ(remapper.GetOrCreateInstanceID(Id(6, 1)), 28);

    remapper.ReleaseRange();
    EXPECT_FALSE(remapper.HasReservedRange());
    SerializedObjectIdentifier out;
    // 8 stood for (5, 1) while the range was held; without it the ID names nothing.
    EXPECT_FALSE(remapper.InstanceIDToSerializedObjectIdentifier(8, out));
    EXPECT_EQ(out, Id(-1, 0));
    // The range merely hid the older entry, so identifier 3 has its ID 4 again.
    EXPECT_EQ(remapper.GetOrCreateInstanceID(Id(5, 3)), mapped);
    // Identifier 1 was converted without an entry, so it now gets a new ID after 28 instead of its
    // former 8.
    EXPECT_EQ(remapper.GetOrCreateInstanceID(Id(5, 1)), 30);
}

TEST(RemapperTests, EmptyOrNegativeLargestIdentifierReservesOneID)
{
    Remapper remapper;
    // A negative maximum counts as 0, so start and end are both 2 and identifier 0 alone is
    // covered.
    EXPECT_EQ(remapper.ReserveRange(1, -4), 2);
    EXPECT_EQ(remapper.GetActiveRangeEnd(), 2);
    EXPECT_EQ(remapper.GetOrCreateInstanceID(Id(1, 0)), 2);
    // Negative identifiers of the range file would fall below the range.
    EXPECT_EQ(remapper.GetOrCreateInstanceID(Id(1, -1)), 4);
}

TEST(RemapperTests, IdentifiersAboveTheReservedMaximumUseTheMaps)
{
    Remapper remapper;
    const int32_t start = remapper.ReserveRange(2, 4); // 2 .. 10
    ASSERT_EQ(start, 2);
    // The range covers (10 - 2) / 2 = 4 and below, so 5 goes to the maps and takes the first ID
    // past the end.
    const int32_t beyond = remapper.GetOrCreateInstanceID(Id(2, 5));
    EXPECT_EQ(beyond, 12);
    // Not start + 2 x 6 = 14, which the next mapped object gets.
    const int32_t next = remapper.GetOrCreateInstanceID(Id(3, 0));
    EXPECT_EQ(next, 14);
    EXPECT_EQ(remapper.GetOrCreateInstanceID(Id(2, 6)), 16);
    SerializedObjectIdentifier out;
    ASSERT_TRUE(remapper.InstanceIDToSerializedObjectIdentifier(beyond, out));
    EXPECT_EQ(out, Id(2, 5));
    remapper.ReleaseRange();
    // Being a map entry, the pair outlives the range.
    EXPECT_EQ(remapper.GetOrCreateInstanceID(Id(2, 5)), beyond);
}

// A refused range must leave the remapper exactly as it was, so that the file can still be loaded
// through the maps.
TEST(RemapperTests, RangeThatDoesNotFitIsNotReserved)
{
    struct Case
    {
        int32_t highest;
        int64_t largest;
        bool reserved;
    };
    const int64_t kMax32 = std::numeric_limits<int32_t>::max();
    // From a counter of 0 the start is 2, and 2 + 2 x 1073741822 = 2147483646 just fits; one
    // identifier more would end at 2147483648. From 2000000000 there is room for identifiers up to
    // 73741822, short of the 100000000 asked for.
    const Case cases[] = {
        {0, (kMax32 - 1 - 2) / 2, true}, // ends at 2147483646 exactly
        {0, (kMax32 - 1 - 2) / 2 + 1, false},
        {0, std::numeric_limits<int64_t>::max(), false}, // 2 x l overflows 64 bits
        {0, int64_t(1) << 40, false},
        {2000000000, 100000000, false},
        {int32_t(kMax32 - 1), 0, false}, // no ID left for the start
    };
    for (const Case& c : cases)
    {
        Remapper remapper;
        remapper.RaiseHighestInstanceID(c.highest);
        const int32_t start = remapper.ReserveRange(4, c.largest);
        EXPECT_EQ(start != 0, c.reserved) << c.highest << " " << c.largest;
        EXPECT_EQ(remapper.HasReservedRange(), c.reserved);
        if (c.reserved)
        {
            EXPECT_GT(remapper.GetActiveRangeEnd(), 0);
            continue;
        }
        // Nothing moved; the file's identifiers go through the maps.
        EXPECT_EQ(remapper.GetHighestInstanceID(), c.highest);
        // The case that begins at the last ID is left out, since a request there could only return
        // 0.
        if (c.highest < kMax32 - 1)
        {
            const int32_t id = remapper.GetOrCreateInstanceID(Id(4, c.largest));
            // The same ID the refused range would have started with.
            EXPECT_EQ(id, c.highest + 2);
            EXPECT_EQ(remapper.GetMappedCount(), 1u);
        }
    }
}

TEST(RemapperTests, ExhaustedIDsYieldZeroWithAnError)
{
    Remapper remapper;
    // 2147483646 is the last even ID, so the first request already finds none left.
    remapper.RaiseHighestInstanceID(std::numeric_limits<int32_t>::max() - 1);
    LogCapture log;
    EXPECT_EQ(remapper.GetOrCreateInstanceID(Id(0, 1)), 0);
    EXPECT_TRUE(log.Contains("No instance IDs are left"));
    // The failed request must not leave a pair that maps to 0.
    EXPECT_EQ(remapper.GetMappedCount(), 0u);
}

TEST(RemapperTests, LoadedInstanceIDsOfFileAreThoseInTheObjectTable)
{
    EnsureObjectModelForTests();
    Remapper remapper;
    // The three IDs become 800002, 800004 and 800006.
    remapper.RaiseHighestInstanceID(800000);
    const int32_t loaded = remapper.GetOrCreateInstanceID(Id(9, 1));
    remapper.GetOrCreateInstanceID(Id(9, 2)); // not loaded
    const int32_t otherFile = remapper.GetOrCreateInstanceID(Id(10, 1));

    // The object is registered under the ID the remapper chose, which is how the lookup in the
    // object table can find it.
    Object* a = Object::Produce(ReferenceTestObject::GetClassIDStatic(), loaded, kMemBaseObject, kCreateObjectDefault);
    Object* b =
        Object::Produce(ReferenceTestObject::GetClassIDStatic(), otherFile, kMemBaseObject, kCreateObjectDefault);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);

    // The 42 put in beforehand shows that results are added to the set and not swapped for its
    // contents.
    std::set<int32_t> ids{42};
    remapper.GetLoadedInstanceIDsOfFile(9, ids);
    // The second identifier of file 9 drops out for want of an object; file 10 has one, but the
    // walk ends before it.
    EXPECT_EQ(ids, (std::set<int32_t>{42, loaded}));

    // The object table is shared by the process, so these objects would otherwise stay visible to
    // later tests.
    DestroySingleObject(a);
    DestroySingleObject(b);
}
} // namespace
