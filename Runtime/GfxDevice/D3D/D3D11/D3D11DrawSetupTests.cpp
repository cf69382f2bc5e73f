#include "Runtime/GfxDevice/D3D/D3D11/D3D11DrawSetup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace d3d11draw;

TEST(D3D11DrawSetup, TopologyOfEachPrimitiveTypeWithAndWithoutTessellation)
{
    // One row per primitive type: the topology expected without and with a hull or domain program
    // bound.
    struct Case
    {
        GfxPrimitiveType type;
        uint32_t plain;
        uint32_t patched;
    };
    // Patch lists of 1..4 control points are 33..36 in the API.
    const Case cases[] = {
        {kPrimitiveTriangles, 4, 35}, {kPrimitiveTriangleStrip, 5, kTopologyNone}, {kPrimitiveQuads, 4, 36},
        {kPrimitiveLines, 2, 34},     {kPrimitiveLineStrip, 3, kTopologyNone},     {kPrimitivePoints, 1, 33},
    };
    for (const Case& c : cases)
    {
        // Names the failing row in the output, since the expectations below are shared by the
        // whole table.
        SCOPED_TRACE(static_cast<int>(c.type));
        EXPECT_EQ(Topology(c.type, false), c.plain);
        EXPECT_EQ(Topology(c.type, true), c.patched);
    }
    // A number outside the listed types must be refused instead of falling through to some default
    // topology.
    EXPECT_EQ(Topology(static_cast<GfxPrimitiveType>(9), false), kTopologyNone);
}

TEST(D3D11DrawSetup, PrimitiveCounts)
{
    struct Case
    {
        GfxPrimitiveType type;
        int count;
        int primitives;
    };
    // Leftover elements are dropped: 7 line vertices give 7 / 2 = 3 lines. Strips share vertices,
    // so 6 triangle-strip vertices give 6 - 2 = 4 triangles and 5 line-strip vertices give 4
    // lines. The strip rows with counts 2 and 0 pin the lower end, where a bare subtraction would
    // give 0 and -1; the answer must be 0 for both.
    const Case cases[] = {
        {kPrimitiveTriangles, 12, 4}, {kPrimitiveTriangleStrip, 6, 4}, {kPrimitiveTriangleStrip, 2, 0},
        {kPrimitiveQuads, 12, 6},     {kPrimitiveLines, 7, 3},         {kPrimitiveLineStrip, 5, 4},
        {kPrimitivePoints, 9, 9},     {kPrimitiveLineStrip, 0, 0},     {static_cast<GfxPrimitiveType>(9), 9, 0},
    };
    for (const Case& c : cases)
    {
        // Type times 100 plus count keeps rows of the same type apart, as long as the counts stay
        // below 100.
        SCOPED_TRACE(static_cast<int>(c.type) * 100 + c.count);
        EXPECT_EQ(PrimitiveCount(c.type, c.count), c.primitives);
    }
}

TEST(D3D11DrawSetup, RectanglesAreMirroredOnWindowBuffersOnly)
{
    const Rect band{0, 0, 800, 100};
    // The band touches the top edge, so its mirrored form touches the bottom one: 600 - 0 - 100 =
    // 500. Only y changes; x and the size are kept.
    const Rect onWindow = MirrorForSurface(band, true, 600);
    EXPECT_EQ(onWindow.x, 0);
    EXPECT_EQ(onWindow.y, 500);
    EXPECT_EQ(onWindow.width, 800);
    EXPECT_EQ(onWindow.height, 100);
    EXPECT_EQ(MirrorForSurface(band, false, 600).y, 0);
    // A rectangle away from both edges shows that the height is subtracted too: 100 - 20 - 40 =
    // 40, where 100 - 20 alone would give 80.
    EXPECT_EQ(MirrorForSurface(Rect{10, 20, 30, 40}, true, 100).y, 40);
}

TEST(D3D11DrawSetup, InputAssemblerCallsOnlyOnChange)
{
    InputAssemblerFilter filter;
    // Both variables hold 0 and only their addresses differ, so the filter has to tell layouts
    // apart by pointer.
    int layoutA = 0;
    int layoutB = 0;
    EXPECT_TRUE(filter.ApplyTopology(kTopologyTriangleList));
    EXPECT_FALSE(filter.ApplyTopology(kTopologyTriangleList));
    EXPECT_TRUE(filter.ApplyTopology(kTopologyLineList));
    // No layout bound is a value of its own: the first call still goes out.
    EXPECT_TRUE(filter.ApplyInputLayout(nullptr));
    EXPECT_FALSE(filter.ApplyInputLayout(nullptr));
    EXPECT_TRUE(filter.ApplyInputLayout(&layoutA));
    EXPECT_FALSE(filter.ApplyInputLayout(&layoutA));
    EXPECT_TRUE(filter.ApplyInputLayout(&layoutB));
    // The two values applied last are repeated after this. Without Forget both calls would be
    // filtered out, so the two true answers show that it drops the topology as well as the layout.
    filter.Forget();
    EXPECT_TRUE(filter.ApplyTopology(kTopologyLineList));
    EXPECT_TRUE(filter.ApplyInputLayout(&layoutB));
}

TEST(D3D11DrawSetup, DeviceRemovalMakesTheDeviceInvalidOtherFailuresDoNot)
{
    struct Case
    {
        // Unsigned, so that the HRESULTs can be written in their usual hexadecimal form; those
        // with the top bit set are failures and become negative once cast to int32_t.
        uint32_t result;
        bool success;
        bool validAfter;
    };
    const Case cases[] = {
        {0x00000000u, true, true},   {0x087A0001u, true, true},   // S_OK, a status code
        {0x80070057u, false, true},  {0x887A0001u, false, true},  // invalid argument, invalid call
        {0x887A0005u, false, false}, {0x887A0006u, false, false}, // removed, hung
        {0x887A0007u, false, false}, {0x887A0020u, false, false}, // reset, driver internal error
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.result);
        // A fresh object for each row, because an invalid state would otherwise carry over into
        // the rows after it.
        DeviceHealth health;
        EXPECT_TRUE(health.IsValid());
        EXPECT_EQ(health.Note(static_cast<int32_t>(c.result)), c.success);
        EXPECT_EQ(health.IsValid(), c.validAfter);
        // A later success does not bring a removed device back.
        EXPECT_TRUE(health.Note(0));
        EXPECT_EQ(health.IsValid(), c.validAfter);
    }
    // The first removal reason is the one kept: hung (0x887A0006) is noted before removed
    // (0x887A0005), and the later result must not replace it.
    DeviceHealth health;
    health.Note(static_cast<int32_t>(0x887A0006u));
    health.Note(static_cast<int32_t>(0x887A0005u));
    EXPECT_EQ(static_cast<uint32_t>(health.RemovalReason()), 0x887A0006u);
}

namespace
{
// The calls as text, one per call.
class RecordingDrawCalls final : public DrawCalls
{
public:
    void SetPrimitiveTopology(uint32_t topology) override { Add("topology " + std::to_string(topology)); }
    // Reads the buffer pointer as an int and prints its value, which lets a test name its buffers
    // by number. The pointer must therefore point to a real int; a null one would be dereferenced,
    // so streams without a buffer must be skipped before they get here.
    void SetVertexBuffer(int slot, const void* buffer, uint32_t stride) override
    {
        Add("stream " + std::to_string(slot) + " buffer " + std::to_string(*static_cast<const int*>(buffer)) +
            " stride " + std::to_string(stride));
    }
    // Layouts and index buffers are recorded only as present or absent; their pointers are not
    // read, so any address will do.
    void SetInputLayout(const void* layout) override { Add(layout ? "layout" : "no layout"); }
    void SetIndexBuffer16(const void* buffer) override { Add(buffer ? "index buffer" : "no index buffer"); }
    void Draw(uint32_t vertexCount, uint32_t firstVertex) override
    {
        Add("draw " + std::to_string(vertexCount) + " from " + std::to_string(firstVertex));
    }
    void DrawIndexed(uint32_t indexCount, uint32_t firstIndex, int32_t baseVertex) override
    {
        Add("indexed " + std::to_string(indexCount) + " from " + std::to_string(firstIndex) + " base " +
            std::to_string(baseVertex));
    }
    // The view is read as an int like the vertex buffers, and of the colour only the second
    // component is recorded. It prints with the six decimals of std::to_string, so 0.5 becomes
    // 0.500000.
    void ClearColor(const void* view, const float colour[4]) override
    {
        Add("clear colour " + std::to_string(*static_cast<const int*>(view)) + " " + std::to_string(colour[1]));
    }
    void ClearDepthStencil(const void* view, uint32_t flags, float depth, uint8_t stencil) override
    {
        Add("clear depth " + std::to_string(*static_cast<const int*>(view)) + " flags " + std::to_string(flags) + " " +
            std::to_string(depth) + " " + std::to_string(stencil));
    }
    // Rectangles are recorded exactly as they arrive, so the text shows whether mirroring took
    // place before the call.
    void SetViewport(const Rect& r) override { Add("viewport " + Text(r)); }
    void SetScissorRect(const Rect& r) override { Add("scissor " + Text(r)); }
    static std::string Text(const Rect& r)
    {
        return std::to_string(r.x) + " " + std::to_string(r.y) + " " + std::to_string(r.width) + " " +
               std::to_string(r.height);
    }
    void DrawInstanced(uint32_t vertexCount, uint32_t instanceCount) override
    {
        Add("instanced " + std::to_string(vertexCount) + " x " + std::to_string(instanceCount));
    }
    std::vector<std::string> calls;

private:
    void Add(const std::string& call) { calls.push_back(call); }
};

// Builds a range from the values the tests vary. The first index is given in bytes, as the range
// stores it: with 16-bit indices byte 12 is index 6.
DrawBuffersRange Range(GfxPrimitiveType type, uint32_t firstIndexByte, uint32_t indexCount, uint32_t baseVertex,
                       uint32_t vertexCount)
{
    DrawBuffersRange range;
    range.topology = type;
    range.firstIndexByte = firstIndexByte;
    range.indexCount = indexCount;
    range.baseVertex = baseVertex;
    // One argument fills both fields, so the expected start is the same number whether a range
    // draws with indices or without.
    range.firstVertex = baseVertex;
    range.vertexCount = vertexCount;
    return range;
}
} // namespace

TEST(D3D11DrawSetup, IndexedRangesDrawWithTheirTopologyAndCount)
{
    RecordingDrawCalls calls;
    InputAssemblerFilter filter;
    int indexBuffer = 0;
    // Quads arrive as triangle indices: 12 indices are 6 triangles.
    const DrawBuffersRange ranges[] = {Range(kPrimitiveTriangles, 12, 6, 4, 8), Range(kPrimitiveQuads, 24, 12, 0, 8),
                                       Range(kPrimitiveLines, 48, 4, 2, 3)};
    // The index buffer is bound again for each range while the topology goes through the filter,
    // which is why the list has three bindings but only two topology calls.
    const DrawCounts counts = DrawRanges(calls, filter, &indexBuffer, ranges, 3, false);
    const std::vector<std::string> expected = {
        "index buffer",
        "topology 4",
        "indexed 6 from 6 base 4", // triangle list
        "index buffer",
        "indexed 12 from 12 base 0", // still a triangle list: no call
        "index buffer",
        "topology 2",
        "indexed 4 from 24 base 2",
    };
    EXPECT_EQ(calls.calls, expected);
    EXPECT_EQ(counts.drawCalls, 3);
    EXPECT_EQ(counts.primitives, 2 + 6 + 2);
    // Vertices are summed from each range's vertexCount, not from its index count.
    EXPECT_EQ(counts.vertices, 8 + 8 + 3);
    EXPECT_EQ(counts.batches, 1);
}

TEST(D3D11DrawSetup, AStripIsSkippedWhileTessellatingOtherRangesDrawAsPatches)
{
    RecordingDrawCalls calls;
    InputAssemblerFilter filter;
    const DrawBuffersRange ranges[] = {Range(kPrimitiveTriangleStrip, 0, 0, 0, 5),
                                       Range(kPrimitiveTriangles, 0, 0, 5, 6)};
    // The index buffer is bound before the topology is looked up, so the refused strip still
    // leaves one "no index buffer" line. The second range has 6 vertices and no index buffer,
    // hence 6 / 3 = 2 primitives.
    const DrawCounts counts = DrawRanges(calls, filter, nullptr, ranges, 2, true);
    const std::vector<std::string> expected = {"no index buffer", "no index buffer", "topology 35", "draw 6 from 5"};
    EXPECT_EQ(calls.calls, expected);
    EXPECT_EQ(counts.drawCalls, 1);
    EXPECT_EQ(counts.primitives, 2);
    EXPECT_EQ(counts.vertices, 6);

    // Without tessellation the same strip draws.
    RecordingDrawCalls plain;
    InputAssemblerFilter plainFilter;
    // Passing a count of 1 limits the call to the strip: 5 vertices make 3 triangles.
    EXPECT_EQ(DrawRanges(plain, plainFilter, nullptr, ranges, 1, false).primitives, 3);
    EXPECT_EQ(plain.calls.back(), "draw 5 from 0");

    // Only skipped ranges: nothing is counted, not even the batch.
    RecordingDrawCalls skipped;
    const DrawCounts none = DrawRanges(skipped, filter, nullptr, ranges, 1, true);
    EXPECT_EQ(none.drawCalls + none.batches + none.primitives, 0);
}

TEST(D3D11DrawSetup, DrawsWithoutGeometryUseInstancingFromTwoInstances)
{
    RecordingDrawCalls calls;
    InputAssemblerFilter filter;
    // The two point draws share the filter, so the topology is set once. The refused strip must
    // leave no call behind, not even a topology.
    EXPECT_TRUE(DrawWithoutGeometry(calls, filter, kPrimitivePoints, 7, 1, false));
    EXPECT_TRUE(DrawWithoutGeometry(calls, filter, kPrimitivePoints, 7, 2, false));
    EXPECT_FALSE(DrawWithoutGeometry(calls, filter, kPrimitiveLineStrip, 7, 2, true));
    const std::vector<std::string> expected = {"topology 1", "draw 7 from 0", "instanced 7 x 2"};
    EXPECT_EQ(calls.calls, expected);
}

TEST(D3D11DrawSetup, ViewportAndScissorAreKeptAsGivenAndSetMirrored)
{
    RecordingDrawCalls calls;
    ViewportScissor state;
    const Rect band{0, 0, 800, 100};
    state.SetViewport(calls, band, true, 600);
    EXPECT_EQ(state.Viewport().y, 0);
    // The first switch on asks for a new rasterizer object, later ones not.
    EXPECT_TRUE(state.SetScissorRect(calls, Rect{10, 20, 30, 40}, true, 600));
    // The answer is false because the scissor is already enabled, yet the rectangle is still sent:
    // the expected list ends with it, unmirrored this time.
    EXPECT_FALSE(state.SetScissorRect(calls, Rect{10, 20, 30, 40}, false, 600));
    EXPECT_TRUE(state.IsScissorEnabled());
    EXPECT_EQ(state.ScissorRect().y, 20);
    // Switching off changes only the flag and makes no context call; a second switch-off changes
    // nothing and answers false.
    EXPECT_TRUE(state.DisableScissor());
    EXPECT_FALSE(state.DisableScissor());
    EXPECT_FALSE(state.IsScissorEnabled());
    const std::vector<std::string> expected = {"viewport 0 500 800 100", "scissor 10 540 30 40", "scissor 10 20 30 40"};
    EXPECT_EQ(calls.calls, expected);
}

TEST(D3D11DrawSetup, ClearsReachTheBoundViewsTheFlagsName)
{
    const int colourA = 1, colourB = 2, depthView = 9;
    // The empty slot in the middle must be skipped without ending the loop, so the third view is
    // still cleared.
    const void* colours[] = {&colourA, nullptr, &colourB};
    const float colour[4] = {0.0f, 0.5f, 0.0f, 1.0f};
    struct Case
    {
        uint32_t flags;
        bool withDepthView;
        std::vector<std::string> expected;
    };
    // The device's flags sit one bit above the API's: depth 2 arrives as 1, stencil 4 as 2, and
    // both together (6) as 3. With no depth view bound, a stencil clear makes no call at all.
    const Case cases[] = {
        {kClearColorBit, true, {"clear colour 1 0.500000", "clear colour 2 0.500000"}},
        {kClearDepthBit, true, {"clear depth 9 flags 1 0.250000 7"}},
        {kClearDepthBit | kClearStencilBit, true, {"clear depth 9 flags 3 0.250000 7"}},
        {kClearStencilBit, false, {}},
        {kClearColorBit | kClearStencilBit,
         true,
         {"clear colour 1 0.500000", "clear colour 2 0.500000", "clear depth 9 flags 2 0.250000 7"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.flags);
        RecordingDrawCalls calls;
        ClearTargets(calls, colours, 3, c.withDepthView ? &depthView : nullptr, c.flags, colour, 0.25f, 7);
        EXPECT_EQ(calls.calls, c.expected);
    }
}

TEST(D3D11DrawSetup, StreamsWithBuffersAreBoundAndTheLayoutOnlyWhenItChanges)
{
    RecordingDrawCalls calls;
    InputAssemblerFilter filter;
    const int bufferA = 3, bufferB = 4, layout = 0;
    // The slot is the position in this array, so skipping the empty second stream must leave the
    // third at slot 2. The stride of an empty stream is ignored.
    const VertexStream streams[] = {{&bufferA, 32}, {nullptr, 12}, {&bufferB, 8}};
    BindVertexStreams(calls, streams, 3);
    ApplyInputLayout(calls, filter, &layout);
    // The repeated layout is filtered out; the null one after it differs from the applied one and
    // goes out.
    ApplyInputLayout(calls, filter, &layout);
    ApplyInputLayout(calls, filter, nullptr);
    const std::vector<std::string> expected = {"stream 0 buffer 3 stride 32", "stream 2 buffer 4 stride 8", "layout",
                                               "no layout"};
    EXPECT_EQ(calls.calls, expected);
}
