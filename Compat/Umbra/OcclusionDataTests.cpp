/*
 * Writes a small two-room scene, reads each kind of record back, then damages single fields of the
 * same block and checks how Validate answers. The damage offsets are derived from the record
 * sizes, so they follow the scene's counts: changing the scene means rechecking the expected
 * values and the out-of-range indices in the cases.
 */
#include "Compat/Umbra/OcclusionData.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
using namespace OcclusionData;

// Boxes differ only along x; y and z span -1 to 1, so a probe point with y = z = 0 is placed by
// its x alone.
Box MakeBox(float x0, float x1)
{
    Box b;
    b.min[0] = x0, b.max[0] = x1;
    b.min[1] = b.min[2] = -1;
    b.max[1] = b.max[2] = 1;
    return b;
}

// Three objects, two cells joined by one portal, cell 0 sees objects 0 and 1.
Description TwoRooms()
{
    Description d;
    for (int i = 0; i < 3; ++i)
    {
        Object o;
        // IDs start at 10 so that an ID returned in place of an index, or the reverse, shows up.
        o.userID = 10 + i;
        o.box = MakeBox(float(i), float(i) + 0.5f);
        d.objects.push_back(o);
    }
    Portal p;
    p.userID = 20;
    p.cellA = 0;
    p.cellB = 1;
    d.portals.push_back(p);
    Cell a, b;
    a.box = MakeBox(0, 10);
    a.visibleObjects = {0, 1};
    // Starts where the first cell ends, so the rooms share the face x = 10.
    b.box = MakeBox(10, 20);
    b.visibleObjects = {2};
    d.cells = {a, b};
    return d;
}

// Overwrites a word in place, so offset + 4 must not exceed the size.
void PutWord(std::vector<uint8_t>& bytes, size_t offset, uint32_t value)
{
    std::memcpy(bytes.data() + offset, &value, 4);
}

TEST(OcclusionDataTest, WrittenDataReadsBack)
{
    const std::vector<uint8_t> bytes = Write(TwoRooms());
    ASSERT_EQ(Validate(bytes.data(), bytes.size()), Check::kValid);
    const View view(bytes.data());
    EXPECT_EQ(view.GetStoredSize(), bytes.size());
    EXPECT_EQ(view.GetObjectCount(), 3u);
    EXPECT_EQ(view.GetObject(2).userID, 12);
    EXPECT_EQ(view.GetPortal(0).cellB, 1u);
    uint32_t first, count;
    view.GetCellEntries(1, first, count);
    // Cell 0 owns entries 0 and 1, so the run of cell 1 starts at 2.
    EXPECT_EQ(first, 2u);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(view.GetEntry(first), 2u);
    const float inB[3] = {15, 0, 0};
    EXPECT_EQ(view.FindCell(inB), 1);
    const float outside[3] = {-5, 0, 0};
    EXPECT_EQ(view.FindCell(outside), -1);
    // Kept across both calls below. The first marks only cell 0, and the second still spreads from
    // there because the start cell is queued even when already marked.
    uint8_t marks[2] = {0, 0};
    view.MarkReachableCells(0, marks, [](uint32_t) { return false; });
    EXPECT_EQ(marks[1], 0) << "a closed portal keeps the other room out";
    view.MarkReachableCells(0, marks, [](uint32_t) { return true; });
    EXPECT_EQ(marks[1], 1);
}

TEST(OcclusionDataTest, DamagedBlocksAreRefusedWithoutReadingPastThem)
{
    const std::vector<uint8_t> good = Write(TwoRooms());
    // Offsets are counted back from the end of the 224-byte block: entries at 212, cells at 148,
    // portals at 112.
    const size_t entries = good.size() - 3 * kEntrySize;
    const size_t cells = entries - 2 * kCellSize;
    const size_t portals = cells - kPortalSize;
    // Bad indices sit just past the limit: cell 2 of two, object 3 of three, and a run from entry
    // 2 of length 2 in a list of three.
    struct Case
    {
        const char* what;
        size_t offset; // where to write the word, or SIZE_MAX to truncate
        uint32_t value;
        // Length to cut the block to; used only when offset is SIZE_MAX.
        size_t keep;
        Check expected;
    } cases[] = {
        {"truncated header", SIZE_MAX, 0, 10, Check::kInvalid},
        {"truncated arrays", SIZE_MAX, 0, good.size() - 1, Check::kInvalid},
        {"three bytes", SIZE_MAX, 0, 3, Check::kInvalid},
        {"wrong magic", 0, 0x12345678u, 0, Check::kInvalid},
        {"old magic", 0, kDeprecatedMagic, 0, Check::kDeprecated},
        {"wrong version", 4, 2, 0, Check::kInvalid},
        {"size not the block's", 8, uint32_t(good.size() + 4), 0, Check::kInvalid},
        {"objects past the end", 12, 0x7FFFFFFFu, 0, Check::kInvalid},
        {"counts that wrap", 24, 0xFFFFFFFFu, 0, Check::kInvalid},
        {"portal to a missing cell", portals + 8, 2, 0, Check::kInvalid},
        {"cell entries past the list", cells + 24, 2, 0, Check::kInvalid},
        {"entry naming a missing object", entries, 3, 0, Check::kInvalid},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> bytes = good;
        if (c.offset == SIZE_MAX)
            bytes.resize(c.keep);
        else
            PutWord(bytes, c.offset, c.value);
        // Copied to a block of exactly its size, so a read past it is caught
        // by the sanitizers.
        std::vector<uint8_t> exact(bytes);
        EXPECT_EQ(Validate(exact.data(), exact.size()), c.expected) << c.what;
    }
    // A null pointer and a zero length each count as empty, even when the other argument is good.
    EXPECT_EQ(Validate(nullptr, 0), Check::kEmpty);
    EXPECT_EQ(Validate(good.data(), 0), Check::kEmpty);
}
} // namespace
