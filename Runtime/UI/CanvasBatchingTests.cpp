/*
 * Checks canvas batching stage by stage: items get depths, are sorted by them, are split into
 * groups and batches with one draw record each, and the records' vertices and indices are then
 * written out. Expected values are worked by hand, recomputed by a slow restatement of the rule,
 * or taken from a run on the calling thread. The fixtures at the end build meshes and canvas
 * elements, and the job tests drive the whole chain from elements to buffers. Mesh reference
 * counts run through all the geometry tests: a valid record holds one reference, and filling the
 * geometry gives it back.
 */
#include "Runtime/UI/CanvasBatchJobs.h"
#include "Runtime/UI/CanvasBatching.h"

#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Core/Math/SRGBCurves.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/ProducedObjectsForTests.h"
#include "Runtime/Shaders/Material.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
// A flat item covering [x0, x1] x [y0, y1] of the canvas plane.
CanvasBatchItem FlatItem(int index, float x0, float y0, float x1, float y1, int material, int texture = 7)
{
    CanvasBatchItem item;
    item.index = index;
    item.materialID = material;
    item.textureID = texture;
    item.canvasBounds = MinMaxAABB(Vector3f(x0, y0, 0), Vector3f(x1, y1, 0));
    // The grid works from these rects, not from canvasBounds, so a test that edits canvasBounds
    // later leaves the rects as they were built here.
    SetCanvasRects(item.canvasBounds, item.rectLow, item.rectHigh);
    item.color = ColorRGBAf(1, 1, 1, 1);
    item.visible = true;
    return item;
}

// Runs only the depth stage. The items go in by their order in the vector and nothing is sorted,
// so keys[i] belongs to items[i].
std::vector<CanvasSortKey> Depths(const std::vector<CanvasBatchItem>& items)
{
    std::vector<CanvasSortKey> keys(items.size());
    ComputeCanvasItemDepths(items.data(), int(items.size()), keys.data());
    return keys;
}

float SRGBToLinear(float c)
{
    // The sRGB curve in its two pieces, written out here so that the expected values don't come
    // from the code under test. 0.5 gives (0.555 / 1.055)^2.4, about 0.214.
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}
} // namespace

// The second item's depth when it follows a first item at depth 0: the
// overlap is strict, and only a batch-compatible neighbour shares depth.
TEST(CanvasBatching, OverlapAndCompatibilityDecideTheDepth)
{
    // Each row changes one thing about the second item against a first item of material 1 and
    // texture 7, so a wrong depth points at one condition.
    struct Case
    {
        // Printed when the row fails.
        const char* what;
        float x0, x1; // the second item's span; the first covers [0, 10]
        int material, texture;
        bool alpha8, clip;
        int expectedDepth;
    } cases[] = {
        {"touching along an edge, other material", 10, 20, 2, 9, false, false, 0},
        {"overlapping, same everything", 5, 15, 1, 7, false, false, 0},
        {"overlapping, other material", 5, 15, 2, 7, false, false, 1},
        {"overlapping, other texture", 5, 15, 1, 8, false, false, 1},
        {"overlapping, alpha8", 5, 15, 1, 7, true, false, 1},
        {"overlapping, clipping", 5, 15, 1, 7, false, true, 1},
        {"apart", 30, 40, 2, 9, false, false, 0},
    };
    for (const Case& c : cases)
    {
        // The first row's second item starts at x = 10, exactly where the first ends. The overlap
        // test is strict, so its other material doesn't raise it.
        std::vector<CanvasBatchItem> items = {FlatItem(0, 0, 0, 10, 10, 1),
                                              FlatItem(1, c.x0, 0, c.x1, 10, c.material, c.texture)};
        items[1].alpha8Texture = c.alpha8;
        // Only the second item clips, so the two differ in the flag itself and their clip rects
        // are not compared.
        items[1].clipEnabled = c.clip;
        const std::vector<CanvasSortKey> keys = Depths(items);
        EXPECT_EQ(keys[0].depth, 0) << c.what;
        EXPECT_EQ(keys[1].depth, c.expectedDepth) << c.what;
    }
}

// The depth rule by its definition, over every earlier item: in each
// 120-unit cell both touch, the deepest strictly overlapping item (the
// earliest of equals) gives its depth, or one more when the two cannot share
// a batch; the item takes the largest over its cells.
std::vector<int> DepthsByDefinition(const std::vector<CanvasBatchItem>& items)
{
    // Half-open cell ranges: x in range[0]..range[1], y in range[2]..range[3], ends excluded. An
    // item from 100 to 130 gives floor(0.83) = 0 and ceil(1.08) = 2, so cells 0 and 1; one ending
    // exactly at 120 stops before cell 1.
    const auto cells = [](const CanvasBatchItem& item, int range[4])
    {
        range[0] = int(std::floor(item.canvasBounds.m_Min.x / 120));
        range[1] = int(std::ceil(item.canvasBounds.m_Max.x / 120));
        range[2] = int(std::floor(item.canvasBounds.m_Min.y / 120));
        range[3] = int(std::ceil(item.canvasBounds.m_Max.y / 120));
    };
    // Filled in item order. An item looks only at earlier ones, whose depths are already final.
    std::vector<int> depths(items.size(), 0);
    for (size_t i = 0; i < items.size(); ++i)
    {
        const CanvasBatchItem& b = items[i];
        int mine[4];
        cells(b, mine);
        for (int x = mine[0]; x < mine[1]; ++x)
            for (int y = mine[2]; y < mine[3]; ++y)
            {
                // Starts afresh in each cell: the item that decides one cell has no say in the
                // next, and -1 means that nothing overlaps here.
                int kept = -1;
                for (size_t j = 0; j < i; ++j)
                {
                    const CanvasBatchItem& a = items[j];
                    int theirs[4];
                    cells(a, theirs);
                    const bool inCell = theirs[0] <= x && x < theirs[1] && theirs[2] <= y && y < theirs[3];
                    const bool overlaps = a.canvasBounds.m_Min.x < b.canvasBounds.m_Max.x &&
                                          b.canvasBounds.m_Min.x < a.canvasBounds.m_Max.x &&
                                          a.canvasBounds.m_Min.y < b.canvasBounds.m_Max.y &&
                                          b.canvasBounds.m_Min.y < a.canvasBounds.m_Max.y;
                    // The strict > keeps the earliest of equally deep items, and that choice shows
                    // in the result. With two overlapping items at depth 3, the first of another
                    // material and the second compatible, the answer is 4; with >= it would be 3.
                    if (inCell && overlaps && (kept < 0 || depths[j] > depths[kept]))
                        kept = int(j);
                }
                if (kept >= 0)
                {
                    const CanvasBatchItem& a = items[kept];
                    // Material and texture are enough here because the random layouts vary nothing
                    // else; clipping and alpha8 keep the same defaults in both items.
                    const bool share = a.materialID == b.materialID && a.textureID == b.textureID;
                    // The largest over the cells wins: a cell that gives 2 by sharing and another
                    // that gives 1 + 1 = 2 leave 2, while a third that gives 4 + 1 raises the item
                    // to 5.
                    depths[i] = std::max(depths[i], share ? depths[kept] : depths[kept] + 1);
                }
            }
    }
    return depths;
}

TEST(CanvasBatching, DepthsFollowTheRuleOverRandomLayoutsAndTallStacks)
{
    // A fixed seed, so a failing layout number names the same layout on the next run.
    uint32_t seed = 77;
    // A linear congruential step that wraps in 32 bits. The low 8 bits are dropped because they
    // repeat with short periods in such generators. Returns 0 to range - 1, so range must be above
    // zero.
    const auto next = [&](int range)
    {
        seed = seed * 1664525u + 1013904223u;
        return int((seed >> 8) % uint32_t(range));
    };
    for (int layout = 0; layout < 40; ++layout)
    {
        std::vector<CanvasBatchItem> items;
        const int count = 20 + next(200);
        // Positions fall below 50 at the least and below 649 at the most. With sizes up to 150, a
        // layout spans from two cells a side to seven.
        const int extent = 50 + next(600); // from one crowded cell to many
        for (int i = 0; i < count; ++i)
        {
            const float x = float(next(extent)), y = float(next(extent));
            const float w = float(1 + next(150)), h = float(1 + next(150));
            // Two materials and two textures make both outcomes likely for an overlapping pair:
            // sharing a depth and being raised.
            items.push_back(FlatItem(i, x, y, x + w, y + h, 1 + next(2), 7 + next(2)));
        }
        const std::vector<CanvasSortKey> keys = Depths(items);
        const std::vector<int> expected = DepthsByDefinition(items);
        // Stops at the first difference, since the depths of later items build on this one.
        for (int i = 0; i < count; ++i)
            ASSERT_EQ(keys[i].depth, expected[i]) << "layout " << layout << ", item " << i;
    }

    // A stack of 100,000 overlapping items of alternating textures: each
    // lies one above the last, and ordering them stays linear in the items.
    std::vector<CanvasBatchItem> stack;
    // The spans run from 0..100 to 6..106, so all items overlap and all lie in cell 0. Item i
    // finds item i - 1 as the deepest, with the other texture, and lands at depth i.
    for (int i = 0; i < 100000; ++i)
        stack.push_back(FlatItem(i, float(i % 7), 0, 100 + float(i % 7), 100, 1, 7 + i % 2));
    // DepthsByDefinition is not run on the stack: it compares every pair, about five billion of
    // them for 100,000 items.
    const std::vector<CanvasSortKey> keys = Depths(stack);
    EXPECT_EQ(keys.front().depth, 0);
    EXPECT_EQ(keys.back().depth, 99999);
}

// Cells are 120 units wide and the range is half-open. The lower end must be rounded down, not
// towards zero: -10 / 120 truncated would give cell 0 and lose cell -1. The upper end is rounded
// up, so a rect ending on a cell border doesn't enter the next cell, and an empty rect at 120
// gives the empty range 1..1.
TEST(CanvasBatching, CellsCoverTheRectsSpanOnly)
{
    struct Case
    {
        float x0, x1;
        int first, end;
    } cases[] = {{-10, 10, -1, 1}, {0, 120, 0, 1}, {120, 120, 1, 1}, {119, 121, 0, 2}, {-240, -120, -2, -1}};
    for (const Case& c : cases)
    {
        const CanvasBatchItem item = FlatItem(0, c.x0, 0, c.x1, 5, 1);
        int range[4];
        // Only the first two entries, the span along x, are checked; the rows differ in nothing
        // else.
        GetCanvasDepthCellRange(item.rectLow, range);
        EXPECT_EQ(range[0], c.first) << c.x0 << ".." << c.x1;
        EXPECT_EQ(range[1], c.end) << c.x0 << ".." << c.x1;
    }
    // An item found through cell -1 raises a later one that only shares it.
    std::vector<CanvasBatchItem> items = {FlatItem(0, -30, 0, -5, 10, 1), FlatItem(1, -10, 0, 10, 10, 2),
                                          FlatItem(2, 5, 0, 100, 10, 3)};
    // Item 1 overlaps item 0 between -10 and -5, in cell -1, and rises to 1. Item 2 overlaps item
    // 1 between 5 and 10, in cell 0, and rises to 2 although it doesn't reach item 0. If cell -1
    // were missed, the two depths would be 0 and 1.
    const std::vector<CanvasSortKey> keys = Depths(items);
    EXPECT_EQ(keys[1].depth, 1);
    EXPECT_EQ(keys[2].depth, 2);
}

// A raised item (not flat) and a nested canvas separate what comes before
// from what comes after.
TEST(CanvasBatching, BarriersSeparateBeforeFromAfter)
{
    // None of the four overlap and all have the same material, so without the barrier each depth
    // would be 0. Any difference below comes from item 1 alone.
    std::vector<CanvasBatchItem> items = {FlatItem(0, 0, 0, 10, 10, 1), FlatItem(1, 50, 0, 60, 10, 1),
                                          FlatItem(2, 200, 0, 210, 10, 1), FlatItem(3, 300, 0, 310, 10, 1)};
    items[1].isFlat = false;
    // Depth along z makes the bounds agree with isFlat being false. The rects cover only the plane
    // and stay as they are.
    items[1].canvasBounds.m_Max.z = 1;
    const std::vector<CanvasSortKey> keys = Depths(items);
    // The barrier goes one above all before it, and what follows starts one above the barrier.
    // Items 2 and 3 don't overlap, so they share depth 2.
    EXPECT_EQ(keys[0].depth, 0);
    EXPECT_EQ(keys[1].depth, 1);
    EXPECT_EQ(keys[2].depth, 2);
    EXPECT_EQ(keys[3].depth, 2);

    // A rect too large (or not finite) for the grid orders as a barrier.
    std::vector<CanvasBatchItem> wide = {FlatItem(0, 0, 0, 10, 10, 1), FlatItem(1, -1e9f, -1e9f, 1e9f, 1e9f, 1),
                                         FlatItem(2, 0, 0, 10, 10, 1)};
    wide.push_back(FlatItem(3, 0, 0, 10, 10, 1));
    // Set straight in the rect after FlatItem has built it. Comparisons with NaN are false, so a
    // plain "is it too large" test would let it through; a rect has to prove that it fits the
    // grid.
    wide[3].rectLow[0] = std::numeric_limits<float>::quiet_NaN();
    const std::vector<CanvasSortKey> wideKeys = Depths(wide);
    // Item 1 spans some 16 million cells a side and is ordered as a barrier instead, at 1. Item 2
    // equals item 0 but can't go back under it and gets 2; item 3 is a barrier again and gets 3.
    EXPECT_EQ(wideKeys[1].depth, 1);
    EXPECT_EQ(wideKeys[2].depth, 2);
    EXPECT_EQ(wideKeys[3].depth, 3);
}

TEST(CanvasBatching, SortPutsTexturesInUnsignedOrderAndSplitsTheirBatches)
{
    // As an int this texture ID is negative and would sort first; as an unsigned number it is the
    // largest and sorts last. The items don't overlap, so all have depth 0 and the texture decides
    // the order.
    std::vector<CanvasBatchItem> items = {FlatItem(0, 0, 0, 10, 10, 1, int(0x80000000u)),
                                          FlatItem(1, 20, 0, 30, 10, 1, 5), FlatItem(2, 40, 0, 50, 10, 1, 5)};
    std::vector<CanvasBatchItem> sorted(items.size());
    SortCanvasBatchItems(items.data(), 3, sorted.data());
    // Items 1 and 2 have equal textures and keep their original order.
    EXPECT_EQ(sorted[0].index, 1);
    EXPECT_EQ(sorted[1].index, 2);
    EXPECT_EQ(sorted[2].index, 0);

    CanvasBatchData data;
    std::vector<CanvasDrawRecord> records(3);
    for (CanvasBatchItem& item : sorted)
        item.subMesh.vertexCount = item.subMesh.indexCount = 6;
    // Batches are formed from neighbours in the order given, so the sort has to come first: with
    // item 0 between the other two, they could not be joined.
    GenerateCanvasBatches(data, sorted.data(), records.data(), 3, ColorRGBAf(1, 1, 1, 1), false);
    // One group, because the material is the same throughout; two batches in it, because the
    // texture changes.
    ASSERT_EQ(data.groups.size(), 1u);
    EXPECT_EQ(data.groups[0].batchCount, 2);
    EXPECT_EQ(data.batchCount, 2);
    EXPECT_EQ(data.batches[0].range.indexCount, 12u);
    // The first batch holds 6 + 6 = 12 indices of two bytes each, so the second starts at byte 24.
    // Its base vertex is 12 for the same reason, counted in vertices.
    EXPECT_EQ(data.batches[1].range.firstIndexByte, 24u);
    EXPECT_EQ(data.batches[1].range.baseVertex, 12u);
    // The record carries its batch's base vertex, which the geometry writer later subtracts from
    // the indices.
    EXPECT_EQ(records[2].batchBaseVertex, 12);
    // The bounds are the union over all items, 0 to 50, whichever batch they went into.
    EXPECT_EQ(data.bounds.m_Min.x, 0.0f);
    EXPECT_EQ(data.bounds.m_Max.x, 50.0f);
}

// Indices have 16 bits, so one batch reaches at most about 65,000 vertices from its base vertex. A
// compatible run that outgrows this goes on in a new batch with a new base vertex.
TEST(CanvasBatching, ARunAboveSixtyFiveThousandVerticesSplitsAndAnOversizeItemIsLeftOut)
{
    std::vector<CanvasBatchItem> items;
    for (int i = 0; i < 3; ++i)
    {
        items.push_back(FlatItem(i, float(20 * i), 0, float(20 * i + 10), 10, 1));
        items.back().subMesh.vertexCount = 30000;
        items.back().subMesh.indexCount = 3;
    }
    CanvasBatchData data;
    std::vector<CanvasDrawRecord> records(3);
    GenerateCanvasBatches(data, items.data(), records.data(), 3, ColorRGBAf(1, 1, 1, 1), false);
    ASSERT_EQ(data.groups.size(), 1u);
    // 30,000 + 30,000 fits; the third item would make 90,000 and opens a second batch at base
    // vertex 60,000. Material and state haven't changed, so both stay in one group.
    EXPECT_EQ(data.groups[0].batchCount, 2);
    EXPECT_EQ(data.batches[0].range.vertexCount, 60000u);
    EXPECT_EQ(data.batches[1].range.baseVertex, 60000u);
    EXPECT_EQ(data.batches[1].range.vertexCount, 30000u);
    EXPECT_EQ(records[2].batchBaseVertex, 60000);

    // 70,000 vertices in one item: no batch can take it; the walk goes on.
    items[1].subMesh.vertexCount = 70000;
    CanvasBatchData again;
    // The records are used a second time, so the valid flags below must be set anew by this run,
    // to false as well as to true.
    GenerateCanvasBatches(again, items.data(), records.data(), 3, ColorRGBAf(1, 1, 1, 1), false);
    EXPECT_FALSE(records[1].valid);
    EXPECT_TRUE(records[0].valid);
    EXPECT_TRUE(records[2].valid);
    // The item left out also ends the group, so the items on either side of it land in two groups
    // although their materials agree.
    ASSERT_EQ(again.groups.size(), 2u);
    EXPECT_EQ(again.batchCount, 2);
    // 30,000 and not 100,000: an item left out takes no room in the vertex buffer. Counting it
    // would move each later batch away from its vertices.
    EXPECT_EQ(again.batches[1].range.baseVertex, 30000u);
}

// A nested canvas is drawn at its place among the items, so it takes a group of its own but no
// batch, and its record is invalid so that no geometry is written for it.
TEST(CanvasBatching, NestedCanvasItemsTakeAGroupAndAnInvalidRecord)
{
    std::vector<CanvasBatchItem> items = {FlatItem(0, 0, 0, 10, 10, 1), FlatItem(1, 0, 0, 10, 10, 0),
                                          FlatItem(2, 20, 0, 30, 10, 1)};
    items[1].isNestedCanvas = true;
    for (CanvasBatchItem& item : items)
        item.subMesh.vertexCount = item.subMesh.indexCount = 4;
    CanvasBatchData data;
    std::vector<CanvasDrawRecord> records(3);
    GenerateCanvasBatches(data, items.data(), records.data(), 3, ColorRGBAf(1, 1, 1, 1), false);
    // Items 0 and 2 could share a batch, but the nested canvas lies between them. Joining them
    // would move one of them across it.
    ASSERT_EQ(data.groups.size(), 3u);
    EXPECT_TRUE(data.groups[1].isNestedCanvas);
    EXPECT_FALSE(records[1].valid);
    EXPECT_EQ(data.batchCount, 2);
    // The property sheets: clipping off gives the infinite rect.
    const ShaderPropertySheet& sheet = *data.batches[0].properties;
    const int clip = sheet.FindPropertyIndex(ShaderLang::FastPropertyName("_ClipRect"), kShaderPropVector);
    // A negative index means that the sheet lacks the property; stopping here keeps it from being
    // used for the read below.
    ASSERT_GE(clip, 0);
    EXPECT_EQ(sheet.GetVectorByIndex(clip).x, -std::numeric_limits<float>::infinity());
    const int use = sheet.FindPropertyIndex(ShaderLang::FastPropertyName("_UseClipRect"), kShaderPropFloat);
    ASSERT_GE(use, 0);
    EXPECT_EQ(sheet.GetFloatByIndex(use), 0.0f);
}

// Items hold their clip rect as x, y, width and height, while the property sheet holds the minimum
// and maximum corners.
TEST(CanvasBatching, ClippedBatchesCarryTheirRectAsMinimumAndMaximum)
{
    std::vector<CanvasBatchItem> items = {FlatItem(0, 0, 0, 10, 10, 1), FlatItem(1, 5, 0, 15, 10, 1)};
    const float rect[4] = {2, 3, 40, 50};
    for (CanvasBatchItem& item : items)
    {
        item.clipEnabled = true;
        std::copy(rect, rect + 4, item.clipRect);
        item.subMesh.vertexCount = item.subMesh.indexCount = 4;
    }
    // Width 40.5 against 40 is the only difference between the two items, and enough to keep them
    // out of one batch.
    items[1].clipRect[2] = 40.5f;
    CanvasBatchData data;
    std::vector<CanvasDrawRecord> records(2);
    std::vector<CanvasBatchItem> sorted(2);
    // The items overlap between 5 and 10, so item 1 gets depth 1 and sorts second. That makes
    // batch 0 the one with the rect 2, 3, 40, 50.
    SortCanvasBatchItems(items.data(), 2, sorted.data());
    GenerateCanvasBatches(data, sorted.data(), records.data(), 2, ColorRGBAf(1, 1, 1, 1), false);
    // Different clip rects: the later item is raised and batched apart.
    EXPECT_EQ(data.batchCount, 2);
    const ShaderPropertySheet& sheet = *data.batches[0].properties;
    const Vector4f clip =
        sheet.GetVectorByIndex(sheet.FindPropertyIndex(ShaderLang::FastPropertyName("_ClipRect"), kShaderPropVector));
    EXPECT_EQ(clip.x, 2.0f);
    EXPECT_EQ(clip.y, 3.0f);
    // 2 + 40 = 42 and, for w, 3 + 50 = 53.
    EXPECT_EQ(clip.z, 42.0f);
    EXPECT_EQ(clip.w, 53.0f);
}

TEST(CanvasBatching, TheDrawColourQuantisesTheTintAndAppliesGroupAlpha)
{
    CanvasBatchItem item = FlatItem(0, 0, 0, 1, 1, 1);
    item.color = ColorRGBAf(0.5f, 0.25f, 1.0f, 0.8f);
    item.groupAlpha = 0.5f;
    const ColorRGBAf tint = CanvasBatchTint(0.5f);
    // The tint's alpha goes through a byte: 0.5 * 255 = 127.5 rounds to 128, and 128 / 255 is
    // slightly more than a half.
    EXPECT_FLOAT_EQ(tint.a, 128.0f / 255.0f);
    const ColorRGBAf gamma = ComputeCanvasDrawColor(tint, false, item);
    EXPECT_FLOAT_EQ(gamma.r, 0.5f);
    EXPECT_FLOAT_EQ(gamma.g, 0.25f);
    // Tint, item colour and group alpha are multiplied: 0.502 * 0.8 * 0.5 is about 0.2.
    EXPECT_FLOAT_EQ(gamma.a, 128.0f / 255.0f * 0.8f * 0.5f);
    const ColorRGBAf linear = ComputeCanvasDrawColor(tint, true, item);
    // In linear space the three colour channels go through the sRGB curve, 0.25 becoming about
    // 0.051. Alpha is a coverage and stays as in the gamma case. The tolerance leaves room for a
    // curve that is computed differently from std::pow.
    EXPECT_NEAR(linear.r, SRGBToLinear(0.5f), 1e-4f);
    EXPECT_NEAR(linear.g, SRGBToLinear(0.25f), 1e-4f);
    EXPECT_NEAR(linear.b, 1.0f, 1e-4f);
    EXPECT_FLOAT_EQ(linear.a, 128.0f / 255.0f * 0.8f * 0.5f);
}

// Zero and one must survive the rounding to a byte exactly, hence the exact comparison. An alpha
// above one is clamped; 7 * 255 = 1785 would not fit into a byte.
TEST(CanvasBatching, TheTintOfAlphaZeroAndOneStaysInRange)
{
    EXPECT_EQ(CanvasBatchTint(0.0f).a, 0.0f);
    EXPECT_EQ(CanvasBatchTint(1.0f).a, 1.0f);
    EXPECT_EQ(CanvasBatchTint(7.0f).a, 1.0f);
}

namespace
{
// Builds meshes whose data tells where a written vertex came from: x is the vertex's index in the
// mesh, so a wrong range shows up as a wrong position.
class CanvasGeometryTest : public ProducedObjectsTestBase
{
protected:
    // A mesh of count vertices along x (y = index), quads of 0..3, 4..7, ...
    Mesh& MakeMesh(int count, bool colors, ColorRGBA32 color = ColorRGBA32(255, 255, 255, 255))
    {
        Mesh& mesh = *Make<Mesh>();
        std::vector<Vector3f> positions;
        for (int i = 0; i < count; ++i)
            positions.emplace_back(float(i), float(i % 4), 0.0f);
        mesh.SetVertices(positions.data(), positions.size());
        // Without colours the mesh has no texture coordinates either, and the writer must supply
        // defaults for both.
        if (colors)
        {
            // With colours, the mesh is the common UI layout: positions,
            // colours and one set of texture coordinates.
            std::vector<ColorRGBA32> c(size_t(count), color);
            mesh.SetColors(c.data(), c.size());
            std::vector<Vector2f> uv;
            for (int i = 0; i < count; ++i)
                uv.emplace_back(float(i) * 0.25f, 1.0f);
            mesh.SetUv(0, uv.data(), uv.size());
        }
        // Six indices for every full quad, so the quad at vertex v starts at index v / 4 * 6.
        // Vertices left over after the last full quad get no indices. The cast limits count to
        // what 16 bits can address.
        std::vector<uint16_t> indices;
        for (int q = 0; q + 3 < count; q += 4)
            for (int k : {0, 1, 2, 2, 3, 0})
                indices.push_back(uint16_t(q + k));
        mesh.SetIndices(indices.data(), indices.size(), 0, 0);
        return mesh;
    }
};
} // namespace

// A record whose sub-mesh starts at vertex 100, written at vertex 40 of a
// batch whose base vertex is 0, has its indices shifted by -60.
TEST_F(CanvasGeometryTest, IndicesAreShiftedToTheBatchesBaseVertex)
{
    // 104 vertices make 26 quads, the last of them 100..103.
    Mesh& mesh = MakeMesh(104, false);
    // One reference of ours and one for each record.
    SharedMeshData* data = mesh.AcquireSharedMeshData();
    data->AddRef();
    data->AddRef();
    // Taken with the records' two references included, so the end of the test expects two fewer.
    const int before = data->GetRefCount();
    CanvasDrawRecord records[2];
    records[0].meshData = data;
    // 40 vertices with only six indices: the rest is there to push the second record's vertices to
    // 40.
    records[0].vertexCount = 40;
    records[0].indexCount = 6;
    records[0].color = ColorRGBAf(1, 1, 1, 1);
    records[0].valid = true;
    records[1] = records[0];
    records[1].firstVertex = 100;
    records[1].vertexCount = 4;
    // Quad 25 starts at index 25 * 6 = 150, and the offset is in bytes.
    records[1].firstIndexByte = 2 * 150; // the quad 100..103
    records[1].matrix.SetTranslate(Vector3f(0, 0, 5));
    std::vector<CanvasVertex> vertices(44);
    std::vector<uint16_t> indices(12);
    FillCanvasGeometry(records, 2, vertices.data(), indices.data(), false, false);
    // The shift is the written position less the base vertex less the first mesh vertex: 40 - 0 -
    // 100 = -60, so 100 becomes 40.
    const uint16_t expected[] = {0, 1, 2, 2, 3, 0, 40, 41, 42, 42, 43, 40};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(indices[size_t(i)], expected[i]) << i;
    // Mesh vertex 100 has x = 100, and the second record's matrix moves it to z = 5.
    EXPECT_EQ(vertices[40].position.x, 100.0f);
    EXPECT_EQ(vertices[40].position.z, 5.0f);
    // No normals in the mesh: (0, 0, -1); no tangents: (1, 0, 0, -1).
    EXPECT_EQ(vertices[40].normal.z, -1.0f);
    EXPECT_EQ(vertices[40].tangent.x, 1.0f);
    EXPECT_EQ(vertices[40].tangent.w, -1.0f);
    // No colours: white times the record's colour.
    EXPECT_EQ(vertices[3].color[0], 255);
    // Each valid record gave its reference back.
    EXPECT_EQ(data->GetRefCount(), before - 2);
    data->Release();
}

// The writer doesn't reorder colour bytes. With BGRA the mesh already stores blue first, so only
// the choice of factor changes: byte 0 is scaled by the record's blue and byte 2 by its red.
TEST_F(CanvasGeometryTest, ColoursFollowTheDevicesByteOrderAndColourSpace)
{
    struct Case
    {
        bool bgra, linear;
        // The four bytes in memory order; with bgra set, the member called r holds blue.
        ColorRGBA32 stored;
        ColorRGBAf recordColor;
        // Expected bytes, also in memory order. For the stored bytes 50, 100, 200, 250 in BGRA: 50
        // * 0.25 = 12.5 gives 13, 100 * 0.5 gives 50, 200 * 1 stays 200, and 250 * 0.5 gives 125.
        uint8_t written[4];
    } cases[] = {
        {true, false, ColorRGBA32(255, 255, 255, 255), ColorRGBAf(1, 1, 1, 1), {255, 255, 255, 255}},
        // Red stored in BGRA order (blue byte first) stays red, alpha 128.
        {true, false, ColorRGBA32(0, 0, 255, 255), ColorRGBAf(1, 1, 1, 0.5f), {0, 0, 255, 128}},
        {false, false, ColorRGBA32(255, 0, 0, 255), ColorRGBAf(1, 1, 1, 0.5f), {255, 0, 0, 128}},
        // Every channel its own byte and its own factor: each byte goes
        // through its own channel's scale, in either order.
        {false, false, ColorRGBA32(200, 100, 50, 250), ColorRGBAf(1, 0.5f, 0.25f, 0.5f), {200, 50, 13, 125}},
        {true, false, ColorRGBA32(50, 100, 200, 250), ColorRGBAf(1, 0.5f, 0.25f, 0.5f), {13, 50, 200, 125}},
        // A colour below range, as the first record's, gives black.
        {false, false, ColorRGBA32(200, 100, 50, 250), ColorRGBAf(-1, -1, -1, -1), {0, 0, 0, 0}},
        // Mid grey in linear space: about 55.
        {false, true, ColorRGBA32(128, 128, 128, 255), ColorRGBAf(1, 1, 1, 1), {55, 55, 55, 255}},
    };
    for (const Case& c : cases)
    {
        Mesh& mesh = MakeMesh(4, true, c.stored);
        SharedMeshData* data = mesh.AcquireSharedMeshData();
        CanvasDrawRecord record;
        record.meshData = data;
        record.vertexCount = 4;
        record.indexCount = 6;
        record.color = c.recordColor;
        record.valid = true;
        // The record needs a reference of its own, since the fill releases it; the one acquired
        // above stays until the end of the loop.
        data->AddRef();
        CanvasVertex vertices[4];
        uint16_t indices[6];
        FillCanvasGeometry(&record, 1, vertices, indices, c.linear, c.bgra);
        // One vertex is enough, as all four have the same colour. One step of tolerance allows for
        // rounding.
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(vertices[0].color[k], c.written[k], 1) << k << " bgra " << c.bgra << " linear " << c.linear;
        // Vertex 2 has u = 2 * 0.25. The mesh has no second set of coordinates, so uv1 is zero.
        EXPECT_EQ(vertices[2].uv0.x, 0.5f);
        EXPECT_EQ(vertices[2].uv1.x, 0.0f);
        EXPECT_EQ(vertices[3].position.x, 3.0f);
        EXPECT_EQ(vertices[3].normal.z, -1.0f);
        EXPECT_EQ(vertices[3].tangent.w, -1.0f);
        data->Release();
    }
}

// Records of two meshes (the common UI layout and positions alone) under
// matrices that differ in translation only, in the sign of a zero, or in
// rotation and scale: each vertex follows its own record's matrix and mesh
// to the bit, and each mesh gets back one reference per valid record.
TEST_F(CanvasGeometryTest, EveryQuadFollowsItsOwnMatrixAndMesh)
{
    Mesh& common = MakeMesh(8, true, ColorRGBA32(255, 255, 255, 255));
    Mesh& bare = MakeMesh(4, false);
    SharedMeshData* meshes[2] = {common.AcquireSharedMeshData(), bare.AcquireSharedMeshData()};
    Matrix4x4f sheared = Matrix4x4f::identity;
    // The negative values in this row make the sign of the zero beside them visible. The normal's
    // x sums -2 * 0, -1 * 0 and 0 * -1, all negative zeros, and is -0. With -0 in the third place,
    // the last product is +0 and so is the sum. Positive values would give +0 both times.
    sheared.Get(0, 0) = -2.0f;
    sheared.Get(0, 1) = -1.0f;
    sheared.Get(0, 2) = 0.0f;
    sheared.Get(1, 1) = 3.0f;
    Matrix4x4f signedZero = sheared;
    // Equal to the matrix above under ==, yet with other bits in the result. A writer that reuses
    // work for an equal matrix has to compare bits.
    signedZero.Get(0, 2) = -0.0f;
    Matrix4x4f rotated;
    // A turn of 0.7 radians about z (the quaternion holds half the angle), with a uniform scale of
    // 2.
    rotated.SetTRS(Vector3f(5, 6, 7), Quaternionf(0, 0, std::sin(0.35f), std::cos(0.35f)), Vector3f(2, 2, 2));
    struct Row
    {
        int mesh;
        Matrix4x4f matrix;
        uint32_t firstVertex;
        bool valid;
    };
    // The same linear part at another position: normals and tangents may be carried over,
    // positions may not.
    Matrix4x4f moved = sheared;
    moved.SetPosition(Vector3f(10, 0, 0));
    // Neighbouring rows change the mesh, the matrix or the range, so anything wrongly kept from
    // the previous record shows. The invalid row has a valid neighbour on each side that must not
    // take over its range.
    const std::vector<Row> rows = {
        {0, sheared, 0, true},    {0, moved, 4, true},
        {0, signedZero, 0, true}, {1, signedZero, 0, true},
        {0, rotated, 4, false},   {1, rotated, 0, true},
        {1, sheared, 0, true},    {0, rotated, 4, true},
        {0, rotated, 0, true},    {1, Matrix4x4f::identity, 0, true},
    };
    std::vector<CanvasDrawRecord> records(rows.size());
    int taken[2] = {0, 0};
    for (size_t i = 0; i < rows.size(); ++i)
    {
        CanvasDrawRecord& r = records[i];
        r.meshData = meshes[rows[i].mesh];
        r.firstVertex = rows[i].firstVertex;
        r.vertexCount = 4;
        r.indexCount = 6;
        // The quad's number times six indices times two bytes: vertex 4 gives byte 12.
        r.firstIndexByte = rows[i].firstVertex / 4 * 12;
        r.matrix = rows[i].matrix;
        r.color = i % 3 == 0 ? ColorRGBAf(1, 1, 1, 1) : ColorRGBAf(1, 0.5f, 0.25f, 0.5f);
        r.valid = rows[i].valid;
        // An invalid record holds no reference, so none is taken for it and none may be released.
        if (r.valid)
        {
            r.meshData->AddRef();
            ++taken[rows[i].mesh];
        }
    }
    const int before[2] = {meshes[0]->GetRefCount(), meshes[1]->GetRefCount()};
    std::vector<CanvasVertex> vertices(rows.size() * 4);
    std::vector<uint16_t> indices(rows.size() * 6);
    FillCanvasGeometry(records.data(), int(records.size()), vertices.data(), indices.data(), false, false);
    // Compares bits, so 0 and -0 count as different here, unlike with ==.
    auto same = [](const auto& a, const auto& b) { return std::memcmp(&a, &b, sizeof(a)) == 0; };
    // Moves on for valid records only; an invalid one leaves no gap in the written vertices.
    size_t at = 0;
    for (size_t i = 0; i < rows.size(); ++i)
    {
        if (!rows[i].valid)
            continue;
        const Matrix4x4f& m = rows[i].matrix;
        const float length = Magnitude(m.GetAxisX());
        // Directions are divided by the length of the x axis alone. Under the scale of 2 this
        // gives 0.5 and brings the normal back to unit length. An axis of almost no length is left
        // unscaled instead of being divided by zero.
        const float scale = length > 1e-6f ? 1.0f / length : 1.0f;
        const Vector3f normal = m.MultiplyVector3(Vector3f(0, 0, -1)) * scale;
        const Vector3f tangent = m.MultiplyVector3(Vector3f(1, 0, 0)) * scale;
        for (uint32_t k = 0; k < 4; ++k, ++at)
        {
            SCOPED_TRACE(testing::Message() << "record " << i << " vertex " << k);
            const uint32_t v = rows[i].firstVertex + k;
            const CanvasVertex& o = vertices[at];
            EXPECT_TRUE(same(o.position, m.MultiplyPoint3(Vector3f(float(v), float(v % 4), 0))));
            EXPECT_TRUE(same(o.normal, normal));
            EXPECT_TRUE(same(o.tangent, Vector4f(tangent.x, tangent.y, tangent.z, -1.0f)));
            // The mesh is white or has no colours, so the record's colour comes out by itself.
            const ColorRGBA32 expected(records[i].color);
            EXPECT_NEAR(o.color[0], expected.r, 1);
            EXPECT_NEAR(o.color[1], expected.g, 1);
            EXPECT_NEAR(o.color[2], expected.b, 1);
            EXPECT_NEAR(o.color[3], expected.a, 1);
            EXPECT_TRUE(same(o.uv0, rows[i].mesh == 0 ? Vector2f(float(v) * 0.25f, 1.0f) : Vector2f(0, 0)));
            EXPECT_TRUE(same(o.uv1, Vector2f(0, 0)));
        }
    }
    for (int mesh = 0; mesh < 2; ++mesh)
    {
        // Each mesh is checked apart, so a reference given back to the wrong mesh is noticed even
        // when the total is right.
        EXPECT_EQ(meshes[mesh]->GetRefCount(), before[mesh] - taken[mesh]) << mesh;
        meshes[mesh]->Release();
    }
}

// Runs of records that the writer may take from one record to the next
// (same mesh, rotation, scale and colour) broken by every change it must
// see: a new translation, a colour, a rotation, the sign of a zero, a batch
// base vertex, another layout, an invalid record; odd vertex and index
// counts; vertices and indices past the mesh's data. Every byte of every
// vertex and index matches the rule, in both byte orders and colour spaces.
TEST_F(CanvasGeometryTest, EveryRecordOfARunFollowsItsOwnRangeMatrixAndColour)
{
    // A small mesh, and one past the size whose vertices the writer keeps
    // worked out from record to record.
    for (const int count : {12, 100})
    {
        SCOPED_TRACE(testing::Message() << count << " vertices");
        Mesh& common = *Make<Mesh>();
        std::vector<Vector3f> positions;
        std::vector<ColorRGBA32> colors;
        std::vector<Vector2f> uvs;
        for (int i = 0; i < count; ++i)
        {
            positions.emplace_back(float(i) * 1.5f, float(i % 4) - 0.25f, float(i % 3) * 0.125f);
            // The casts wrap modulo 256 on purpose: with 100 vertices the bytes run through many
            // values, and each channel moves at its own pace.
            colors.emplace_back(uint8_t(20 * i + 3), uint8_t(255 - 7 * i), uint8_t(11 * i), uint8_t(130 + 9 * i));
            uvs.emplace_back(float(i) * 0.25f, 1.0f - float(i) * 0.0625f);
        }
        common.SetVertices(positions.data(), positions.size());
        common.SetColors(colors.data(), colors.size());
        common.SetUv(0, uvs.data(), uvs.size());
        std::vector<uint16_t> meshIndices;
        for (int q = 0; q < count; q += 4)
            for (int k : {0, 1, 2, 2, 3, 0})
                meshIndices.push_back(uint16_t(q + k));
        common.SetIndices(meshIndices.data(), meshIndices.size(), 0, 0);
        Mesh& bare = MakeMesh(4, false);
        SharedMeshData* meshes[2] = {common.AcquireSharedMeshData(), bare.AcquireSharedMeshData()};

        Matrix4x4f moved = Matrix4x4f::identity;
        moved.SetTranslate(Vector3f(3, -2, 1));
        Matrix4x4f movedAgain = Matrix4x4f::identity;
        movedAgain.SetTranslate(Vector3f(-7, 5, 0.5f));
        Matrix4x4f rotated;
        rotated.SetTRS(Vector3f(5, 6, 7), Quaternionf(0, 0, std::sin(0.35f), std::cos(0.35f)), Vector3f(2, 2, 2));
        Matrix4x4f rotatedElsewhere = rotated;
        rotatedElsewhere.SetPosition(Vector3f(-1, 2, -3));
        Matrix4x4f signedZero = rotated;
        // Flips the sign of one entry. A turn about z leaves a zero there, so the two matrices are
        // equal under == but not in their bits.
        signedZero.Get(2, 0) = -signedZero.Get(2, 0);
        // Differs from `rotated` only in the middle of its linear part.
        Matrix4x4f tiltedTwin = rotated;
        // A comparison that looked only at the ends of the linear part would take this matrix for
        // the previous one.
        tiltedTwin.Get(2, 1) += 0.25f;
        const ColorRGBAf white(1, 1, 1, 1), tinted(0.9f, 0.5f, 0.25f, 0.75f), faded(1, 1, 1, 0.5f);
        // The record's fields as plain data. The records are built anew from these rows for each
        // combination of byte order and colour space.
        struct Row
        {
            int mesh;
            uint32_t firstVertex;
            int32_t vertexCount;
            uint32_t firstIndexByte;
            int32_t indexCount;
            const Matrix4x4f* matrix;
            ColorRGBAf color;
            int32_t batchBaseVertex;
            bool valid;
        };
        // The row with first vertex 9 and first index byte 30 reaches past the small mesh: of
        // vertices 9..14 only 9..11 exist among 12, and of indices 15..22 only 15..17 among 18. In
        // the mesh of 100 the same row lies wholly inside.
        const std::vector<Row> rows = {
            {0, 0, 4, 0, 6, &moved, white, 0, true},
            {0, 4, 4, 12, 6, &movedAgain, white, 0, true},
            {0, 1, 3, 2, 5, &movedAgain, white, 0, true},
            {0, 2, 5, 0, 9, &movedAgain, tinted, 0, true},
            {0, 3, 7, 4, 7, &moved, tinted, 10, true},
            {0, 5, 1, 6, 3, &moved, tinted, 10, true},
            {0, 0, 4, 0, 6, &moved, tinted, 10, false},
            {0, 0, 4, 0, 6, &rotated, tinted, 10, true},
            {0, 8, 4, 24, 6, &rotatedElsewhere, tinted, 10, true},
            {0, 6, 6, 12, 12, &rotatedElsewhere, tinted, 10, true},
            {1, 0, 4, 0, 6, &rotatedElsewhere, tinted, 10, true},
            {0, 0, 8, 0, 10, &rotated, tinted, 10, true},
            {0, 9, 6, 30, 8, &rotated, tinted, 10, true},
            {0, 1, 5, 2, 7, &signedZero, tinted, 10, true},
            {0, 2, 4, 4, 6, &signedZero, faded, 16, true},
            {0, 3, 4, 6, 6, &moved, faded, 16, true},
            // Runs that differ only in translation and batch base, broken by
            // an invalid record, a range, and the end of the records; with
            // fewer, exactly and more than eight indices a record.
            {0, 4, 4, 12, 6, &movedAgain, faded, 16, true},
            {0, 4, 4, 12, 6, &moved, faded, 20, true},
            {0, 4, 4, 12, 6, &movedAgain, faded, 20, true},
            {0, 4, 4, 12, 6, &moved, faded, 20, false},
            {0, 4, 4, 12, 6, &movedAgain, faded, 20, true},
            {0, 4, 4, 12, 6, &moved, faded, 20, true},
            {0, 0, 4, 0, 8, &moved, faded, 20, true},
            {0, 0, 4, 0, 8, &movedAgain, faded, 24, true},
            {0, 0, 8, 0, 12, &moved, faded, 24, true},
            {0, 0, 8, 0, 12, &movedAgain, faded, 24, true},
            {0, 0, 8, 0, 12, &moved, faded, 28, true},
            {0, 2, 4, 4, 6, &moved, faded, 28, true},
            {0, 2, 4, 4, 6, &movedAgain, faded, 28, true},
            {0, 2, 4, 4, 6, &moved, tinted, 28, true},
            {0, 2, 4, 4, 6, &rotated, tinted, 28, true},
            {0, 2, 4, 4, 6, &rotatedElsewhere, tinted, 28, true},
            {0, 2, 4, 4, 6, &rotated, tinted, 28, true},
            {0, 2, 4, 4, 6, &tiltedTwin, tinted, 28, true},
        };
        auto same = [](const auto& a, const auto& b) { return std::memcmp(&a, &b, sizeof(a)) == 0; };
        for (const bool bgra : {false, true})
            for (const bool linear : {false, true})
            {
                SCOPED_TRACE(testing::Message() << "bgra " << bgra << " linear " << linear);
                std::vector<CanvasDrawRecord> records(rows.size());
                size_t vertexTotal = 0, indexTotal = 0;
                for (size_t i = 0; i < rows.size(); ++i)
                {
                    CanvasDrawRecord& r = records[i];
                    r.meshData = meshes[rows[i].mesh];
                    r.firstVertex = rows[i].firstVertex;
                    r.vertexCount = rows[i].vertexCount;
                    r.firstIndexByte = rows[i].firstIndexByte;
                    r.indexCount = rows[i].indexCount;
                    r.matrix = *rows[i].matrix;
                    r.color = rows[i].color;
                    r.batchBaseVertex = rows[i].batchBaseVertex;
                    r.valid = rows[i].valid;
                    if (r.valid)
                    {
                        // One reference for each valid record in each pass, since every fill gives
                        // them back.
                        r.meshData->AddRef();
                        vertexTotal += size_t(r.vertexCount);
                        indexTotal += size_t(r.indexCount);
                    }
                }
                // One vertex more than needed, so that the writes start off a
                // 16-byte boundary.
                std::vector<CanvasVertex> storage(vertexTotal + 1);
                CanvasVertex* vertices = storage.data() + 1;
                // Room past the last index, which nothing may touch.
                const uint16_t untouched = 0xBEEF;
                // Eight indices are 16 bytes. A writer that copied the last record's six indices
                // as a block of eight would change two of these.
                std::vector<uint16_t> indices(indexTotal + 8, untouched);
                FillCanvasGeometry(records.data(), int(records.size()), vertices, indices.data(), linear, bgra);
                for (size_t k = indexTotal; k < indices.size(); ++k)
                    EXPECT_EQ(indices[k], untouched) << "past the last index, at " << k;

                // Where the current record starts in the two buffers; only valid records move them
                // on.
                uint32_t vertexStart = 0, indexStart = 0;
                for (size_t i = 0; i < rows.size(); ++i)
                {
                    const Row& row = rows[i];
                    if (!row.valid)
                        continue;
                    const Matrix4x4f& m = *row.matrix;
                    const float length = Magnitude(m.GetAxisX());
                    const float scale = length > 1e-6f ? 1.0f / length : 1.0f;
                    const Vector3f normal = m.MultiplyVector3(Vector3f(0, 0, -1)) * scale;
                    const Vector3f tangent = m.MultiplyVector3(Vector3f(1, 0, 0)) * scale;
                    // The bare mesh has four vertices in both rounds of the outer loop.
                    const int meshCount = row.mesh == 0 ? count : 4;
                    for (int32_t k = 0; k < row.vertexCount; ++k)
                    {
                        SCOPED_TRACE(testing::Message() << "record " << i << " vertex " << k);
                        const uint32_t v = row.firstVertex + uint32_t(k);
                        // A vertex past the mesh's data is still written: it counts as the origin,
                        // white, with zero texture coordinates. The matrix still applies, so its
                        // position is the translation.
                        const bool present = v < uint32_t(meshCount);
                        const CanvasVertex& o = vertices[vertexStart + uint32_t(k)];
                        const Vector3f p = !present        ? Vector3f(0, 0, 0)
                                           : row.mesh == 0 ? positions[v]
                                                           : Vector3f(float(v), float(v % 4), 0.0f);
                        EXPECT_TRUE(same(o.position, m.MultiplyPoint3(p)));
                        EXPECT_TRUE(same(o.normal, normal));
                        EXPECT_TRUE(same(o.tangent, Vector4f(tangent.x, tangent.y, tangent.z, -1.0f)));
                        // Byte j of the written colour: the source byte at j
                        // (white without one) through the channel stored there.
                        const ColorRGBA32 stored =
                            row.mesh == 0 && present ? colors[v] : ColorRGBA32(255, 255, 255, 255);
                        const uint8_t source[4] = {stored.r, stored.g, stored.b, stored.a};
                        // Factors in the order of the stored bytes: with bgra, byte 0 is blue.
                        const float factor[4] = {bgra ? row.color.b : row.color.r, row.color.g,
                                                 bgra ? row.color.r : row.color.b, row.color.a};
                        for (int j = 0; j < 4; ++j)
                        {
                            const float x = float(source[j]) / 255.0f;
                            // Only colours read from the mesh are converted, and not their alpha.
                            // The white used in place of a missing colour is 1 on either side of
                            // the curve.
                            const float channel = linear && row.mesh == 0 && present && j < 3
                                                      ? GammaToLinearColor(ColorRGBAf(x, x, x, x)).r
                                                      : x;
                            // Exact, without the step of tolerance the tests above allow: however
                            // a record's colours are computed, the bytes must agree.
                            EXPECT_EQ(o.color[j], NormalizedFloatToByte(channel * factor[j])) << "byte " << j;
                        }
                        EXPECT_TRUE(same(o.uv0, row.mesh == 0 && present ? uvs[v] : Vector2f(0, 0)));
                        EXPECT_TRUE(same(o.uv1, Vector2f(0, 0)));
                    }
                    // Worked in 16 bits, where a negative shift wraps and still adds up. The ninth
                    // row starts at vertex 28 with base 10 and first vertex 8: the shift is 10,
                    // and mesh index 8 becomes 18, which is vertex 28 counted from the base.
                    const uint16_t shift = uint16_t(vertexStart - uint32_t(row.batchBaseVertex) - row.firstVertex);
                    const size_t meshIndexCount = row.mesh == 0 ? meshIndices.size() : 6;
                    for (int32_t k = 0; k < row.indexCount; ++k)
                    {
                        const size_t at = row.firstIndexByte / 2 + size_t(k);
                        // An index past the mesh's data counts as 0 and is shifted like the
                        // others.
                        const uint16_t from = at >= meshIndexCount ? 0
                                              : row.mesh == 0      ? meshIndices[at]
                                                                   : uint16_t(std::vector<int>{0, 1, 2, 2, 3, 0}[at]);
                        EXPECT_EQ(indices[indexStart + uint32_t(k)], uint16_t(from + shift))
                            << "record " << i << " index " << k;
                    }
                    vertexStart += uint32_t(row.vertexCount);
                    indexStart += uint32_t(row.indexCount);
                }
            }
        for (SharedMeshData* mesh : meshes)
            mesh->Release();
    }
}

// Null buffers stand for a failed allocation. The references must go back all the same, or the
// mesh data would outlive its users.
TEST_F(CanvasGeometryTest, WithoutMemoryNothingIsWrittenButReferencesGo)
{
    Mesh& mesh = MakeMesh(4, false);
    SharedMeshData* data = mesh.AcquireSharedMeshData();
    data->AddRef();
    const int before = data->GetRefCount();
    CanvasDrawRecord record;
    record.meshData = data;
    record.vertexCount = 4;
    record.indexCount = 6;
    record.valid = true;
    FillCanvasGeometry(&record, 1, nullptr, nullptr, false, false);
    EXPECT_EQ(data->GetRefCount(), before - 1);
    data->Release();
}

namespace
{
// Copies of what one run produced, so that two runs can be compared after their job data is gone.
struct BatchingResult
{
    std::vector<CanvasBatchGroup> groups;
    std::vector<DrawBuffersRange> ranges;
    std::vector<CanvasVertex> vertices;
    std::vector<uint16_t> indices;
};

bool operator==(const DrawBuffersRange& a, const DrawBuffersRange& b)
{
    // Member by member, so any padding in the struct has no part in the result.
    return a.topology == b.topology && a.firstIndexByte == b.firstIndexByte && a.indexCount == b.indexCount &&
           a.baseVertex == b.baseVertex && a.firstVertex == b.firstVertex && a.vertexCount == b.vertexCount;
}

// Elements for the job tests, all drawing the same mesh. The fixture holds one reference in m_Data
// and one more for each element, which is released before the elements are dropped.
class CanvasBatchJobsTest : public CanvasGeometryTest
{
protected:
    void SetUp() override
    {
        CanvasGeometryTest::SetUp();
        m_Material = Make<Quelt::Material>();
        m_OtherMaterial = Make<Quelt::Material>();
        m_Mesh = &MakeMesh(8, true, ColorRGBA32(200, 100, 50, 255));
        m_Data = m_Mesh->AcquireSharedMeshData();
    }
    void TearDown() override
    {
        // The elements' references go first, then the fixture's own, and the base is torn down
        // last, while nothing here still uses its mesh.
        for (CanvasElement& e : m_Elements)
            e.ReleaseMeshData();
        m_Elements.clear();
        m_Data->Release();
        CanvasGeometryTest::TearDown();
    }
    // Elements in a grid of overlapping quads with two materials, some
    // culled, some without alpha, one nested canvas.
    void MakeElements(int count)
    {
        // Lets a test call this twice without leaking the first set's references.
        for (CanvasElement& e : m_Elements)
            e.ReleaseMeshData();
        m_Elements.clear();
        m_Elements.resize(size_t(count));
        for (int i = 0; i < count; ++i)
        {
            CanvasElement& e = m_Elements[size_t(i)];
            e.order = i;
            e.meshData = m_Data;
            m_Data->AddRef();
            e.subMeshCount = 1;
            e.subMeshes[0] = m_Mesh->GetSubMeshes()[0];
            e.materialIDs[0] = (i % 3 == 0 ? m_OtherMaterial : m_Material)->GetInstanceID();
            e.textureID = 1 + i % 2;
            // Forty elements to a row, steps of 7 and 5: element 41 sits at x = 7, y = 5.
            e.matrix.SetTranslate(Vector3f(float(i % 40) * 7.0f, float(i / 40) * 5.0f, 0));
            // The extent of the mesh's eight vertices: x from 0 to 7, y from 0 to 3.
            MinMaxAABB local(Vector3f(0, 0, 0), Vector3f(7, 3, 0));
            MinMaxAABB box(e.matrix.MultiplyPoint3(local.m_Min), e.matrix.MultiplyPoint3(local.m_Max));
            e.SetCanvasBounds(box);
            e.cull = i % 17 == 5;
            e.color = ColorRGBAf(1, 1, 1, i % 23 == 7 ? 0.0f : 1.0f);
            // Element 101 is neither culled nor transparent by the two rules above (101 % 17 is
            // 16, 101 % 23 is 9), so the nested canvas does reach the batches.
            e.isNestedCanvas = i == 101;
        }
    }
    int VertexTotal() const { return int(m_Elements.size()) * 8; }
    BatchingResult Collect(CanvasBatchData& data, CanvasBatchJobData* shared)
    {
        // Copied first, because the fence in data is cleared below.
        const JobGroupID fence = data.jobFence;
        BatchingResult result;
        // Room for every element, culled ones included: eight vertices and twelve indices each.
        // What the records don't fill is compared as well, so a stray write past the end shows.
        result.vertices.resize(size_t(VertexTotal()));
        result.indices.resize(size_t(m_Elements.size()) * 12);
        FillCanvasGeometryStep(shared, fence, result.vertices.data(), result.indices.data(), false, false);
        ClearJobGroupID(data.jobFence);
        // Read only after the fill step, which was given the fence of the jobs that produce these
        // groups and batches.
        result.groups.assign(data.groups.begin(), data.groups.end());
        for (int b = 0; b < data.batchCount; ++b)
            result.ranges.push_back(data.batches[size_t(b)].range);
        return result;
    }

    Quelt::Material* m_Material = nullptr;
    Quelt::Material* m_OtherMaterial = nullptr;
    Mesh* m_Mesh = nullptr;
    SharedMeshData* m_Data = nullptr;
    std::vector<CanvasElement> m_Elements;
};
} // namespace

// Blocks on 0, 1 and 8 workers give the batches, records and geometry of a
// run on the calling thread, and every item's mesh reference comes back.
TEST_F(CanvasBatchJobsTest, WorkersGiveTheBatchesOfASynchronousRun)
{
    MakeElements(3000);
    // Counted with the elements' references in place; the items' own come on top during a run and
    // must be gone after it.
    const int references = m_Data->GetRefCount();
    CanvasBatchData reference;
    const BatchingResult expected =
        Collect(reference, RunCanvasBatchJobsNow(reference, m_Elements.data(), int(m_Elements.size()), 1.0f, true));
    // A run that gave only a batch or two would prove little about joining the results of several
    // workers.
    ASSERT_GT(expected.ranges.size(), 2u);
    EXPECT_EQ(m_Data->GetRefCount(), references);
    for (unsigned workers : {0u, 1u, 8u})
    {
        // A queue that already exists is used as it is and left running, whatever its number of
        // workers. Otherwise each round creates one of its own size.
        const bool ownQueue = !JobQueueExists();
        if (ownQueue)
            CreateJobQueueWithWorkers(workers);
        CanvasBatchData data;
        const BatchingResult got =
            Collect(data, ScheduleCanvasBatchJobs(data, m_Elements.data(), int(m_Elements.size()), 1.0f, true));
        // Only after Collect, which has finished with the jobs by then.
        if (ownQueue)
            DestroyJobQueue();
        EXPECT_EQ(m_Data->GetRefCount(), references) << workers;
        // Stops on a different count, since the loop below uses the same index in both lists.
        ASSERT_EQ(got.groups.size(), expected.groups.size()) << workers;
        for (size_t g = 0; g < got.groups.size(); ++g)
        {
            EXPECT_EQ(got.groups[g].materialID, expected.groups[g].materialID) << workers;
            EXPECT_EQ(got.groups[g].batchCount, expected.groups[g].batchCount) << workers;
            EXPECT_EQ(got.groups[g].isNestedCanvas, expected.groups[g].isNestedCanvas) << workers;
        }
        ASSERT_EQ(got.ranges.size(), expected.ranges.size()) << workers;
        for (size_t b = 0; b < got.ranges.size(); ++b)
            EXPECT_TRUE(got.ranges[b] == expected.ranges[b]) << workers << " batch " << b;
        EXPECT_EQ(
            0, std::memcmp(got.vertices.data(), expected.vertices.data(), got.vertices.size() * sizeof(CanvasVertex)))
            << workers;
        EXPECT_EQ(got.indices, expected.indices) << workers;
    }
}

TEST_F(CanvasBatchJobsTest, ItemsComeOnePerSubMeshAndInvisibleOnesAreDropped)
{
    MakeElements(1);
    CanvasElement& e = m_Elements[0];
    CanvasBatchItem item;
    // One material, one sub-mesh: one visible item holding a reference.
    const int before = m_Data->GetRefCount();
    // The second argument picks the sub-mesh slot, the third says whether the canvas is in screen
    // space. A true result means a visible item that holds a reference, which the caller has to
    // release.
    EXPECT_TRUE(PrepareCanvasBatchItem(e, 0, true, item));
    EXPECT_EQ(m_Data->GetRefCount(), before + 1);
    m_Data->Release();
    // A slot past the sub-meshes: no material, invisible, no reference.
    EXPECT_FALSE(PrepareCanvasBatchItem(e, 1, true, item));
    // A rect of zero height: dropped on a screen-space canvas only.
    e.SetCanvasBounds(MinMaxAABB(Vector3f(0, 4, 0), Vector3f(7, 4, 0)));
    EXPECT_FALSE(PrepareCanvasBatchItem(e, 0, true, item));
    EXPECT_TRUE(PrepareCanvasBatchItem(e, 0, false, item));
    m_Data->Release();
    // A destroyed material hides the item.
    e.materialIDs[0] = 123456789;
    EXPECT_FALSE(PrepareCanvasBatchItem(e, 0, false, item));
    // The three refused calls took no reference; the two accepted ones were released by hand.
    EXPECT_EQ(m_Data->GetRefCount(), before);

    // Three sub-meshes with three materials: three items.
    CanvasBatchData data;
    e.materialIDs[0] = e.materialIDs[1] = e.materialIDs[2] = m_Material->GetInstanceID();
    e.subMeshCount = 3;
    e.subMeshes[1] = e.subMeshes[2] = e.subMeshes[0];
    CanvasBatchJobData* shared = RunCanvasBatchJobsNow(data, m_Elements.data(), 1, 1.0f, false);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->itemCount, 3u);
    // The run was synchronous, so there is no fence to pass. Without buffers nothing is written,
    // but the three items' references are given back.
    FillCanvasGeometryStep(shared, JobGroupID(), nullptr, nullptr, false, false);
    EXPECT_EQ(m_Data->GetRefCount(), before);
    // Alpha 0 or no elements schedules nothing.
    EXPECT_EQ(RunCanvasBatchJobsNow(data, m_Elements.data(), 0, 1.0f, false), nullptr);
    EXPECT_EQ(data.batchCount, 0);
    EXPECT_TRUE(data.groups.empty());
}
