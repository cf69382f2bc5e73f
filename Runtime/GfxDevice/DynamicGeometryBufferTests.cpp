/*
 * Runs ChunkedDynamicGeometryBuffer on a recording device and checks where chunks are placed
 * (device buffer and byte offset) and which draws come out. FillChunk gets, writes and releases a
 * chunk in one go; a test then reads its record or calls DrawChunk and looks at the device's
 * recorded draws. Frame number, ids and chunk records outlive a test, so the fixture ends a frame
 * before each one. Ending a frame has a fixed order: the number is advanced first, then the device
 * is told the number that ended. Tests that need another mode or a clean list of device buffers
 * make a local device.
 */
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/DrawListRecorder.h"
#include "Tests/Support/GfxDevice/RecordingGfxDevice.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdlib.h>
#include <string>
#include <thread>
#include <vector>

namespace
{
// The recording device with a chunked buffer of the given mode and minimum
// chunk sizes; quads become triangles unless a test says otherwise.
class ChunkedRecordingDevice : public RecordingGfxDevice
{
public:
    // Both minimums default to 0, so a device buffer is sized by the chunk that first needs it
    // unless a test asks for more.
    explicit ChunkedRecordingDevice(int mode = 2, size_t minVertex = 0, size_t minIndex = 0)
        : RecordingGfxDevice(kGfxRendererNull,
                             [](GraphicsCaps& caps)
                             {
                                 // Makes the buffer turn quad chunks into triangle indices; the
                                 // test of native quads sets this back to true after construction.
                                 caps.hasNativeQuads = false;
                                 // Colour is the one channel the device can supply by itself. The
                                 // test of default streams relies on colour being in this mask and
                                 // normals being out of it.
                                 caps.defaultStreamChannels = 1 << kShaderChannelColor;
                             })
    {
        SetChunkSizes(mode, minVertex, minIndex);
    }
    // Takes effect with the next buffer the device makes.
    void SetChunkSizes(int mode, size_t minVertex, size_t minIndex)
    {
        // A buffer already made keeps the mode and minimums of its construction, so it is
        // destroyed and the next GetDynamicGeometryBuffer makes one from the new factory.
        // References to the old buffer dangle from here on.
        DestroyDynamicGeometryBuffer();
        // The lambda captures by copy because it is called after this function has returned and
        // its parameters are gone.
        SetDynamicGeometryBufferFactory(
            [=](GfxDevice& device) -> DynamicGeometryBuffer*
            { return QUELT_NEW(ChunkedDynamicGeometryBuffer, kMemGfxDevice)(device, mode, minVertex, minIndex); });
    }
    // The tests count on the order of creation: with a buffer for each chunk, the first chunk's is
    // Live(0) and the second's Live(1).
    RecordingGfxBuffer* Live(size_t i) const { return GetLiveBuffers().at(i); }
    const RecordedGfxDraw& Draw(size_t i) const { return GetDraws().at(i); }
    // Updates above the limit leave the buffer as it was.
    size_t maxBufferSize = size_t(64) << 20;
    // Nothing reports a dropped update to the caller; only the buffer's unchanged size tells that
    // it did not grow. This is how a test provokes a device out of room.
    void UpdateBuffer(GfxBuffer* buffer, int usageMode, int target, size_t size, const void* data,
                      uint32_t flags) override
    {
        if (size <= maxBufferSize)
            RecordingGfxDevice::UpdateBuffer(buffer, usageMode, target, size, data, flags);
    }
};

// A chunk taken, filled with count vertices of the stride and released.
bool FillChunk(DynamicGeometryBuffer& buffer, DynamicGeometryChunkHandle& handle, uint32_t stride, uint32_t reserve,
               uint32_t written, uint32_t indices = 0, GfxPrimitiveType topology = kPrimitiveTriangles)
{
    // A failed get leaves both pointers null, so the writes below must not run.
    if (!buffer.GetChunk(stride, reserve, indices, topology, handle))
        return false;
    // The bytes are filler that no test reads back. written must not exceed reserve, or this runs
    // past the chunk's memory.
    std::memset(handle.vertexData, 0x5A, size_t(stride) * written);
    // Running numbers from 0, so recorded indices can be compared with known values. Without
    // indices the loop does not run and indexData is never touched.
    for (uint32_t i = 0; i < indices; ++i)
        handle.indexData[i] = uint16_t(i);
    // The vertex count may be below the one reserved; the indices are released in full.
    buffer.ReleaseChunk(handle, written, indices);
    return true;
}

// A fresh fixture, and with it a fresh device in mode 2 with zero minimums, is made for each test,
// while the process-wide frame number and chunk records carry over from the test before.
class DynamicGeometryBufferTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fresh frame with its own chunk ids and empty records.
        EndFrame();
    }
    void EndFrame()
    {
        // The returned number is the one the device needs. Records are cleared by the parity of
        // the frame number, so passing the new number would empty the list that the next chunks go
        // into and leave the old one full.
        const uint32_t ending = AdvanceDynamicGeometryFrame();
        device.EndDynamicGeometryFrame(ending);
    }
    // Minimum chunk sizes take effect with the next buffer the device makes.
    void SetMinimumChunks(size_t vertexBytes, size_t indexBytes) { device.SetChunkSizes(2, vertexBytes, indexBytes); }
    // Fetched anew on each call, since SetMinimumChunks destroys the buffer and a kept reference
    // would dangle.
    DynamicGeometryBuffer& Buffer() { return *device.GetDynamicGeometryBuffer(); }
    // Reads the record behind a handle. The tests use the reference before they take another
    // chunk, as the record lists grow with new ids.
    const DynamicGeometryChunkInfo& Info(const DynamicGeometryChunkHandle& handle)
    {
        const DynamicGeometryChunkInfo* info = Buffer().GetChunkInfo(handle);
        EXPECT_NE(info, nullptr);
        // Stands in when there is no record, so that the failed expectation is reported and the
        // test goes on with null buffers instead of dereferencing a null pointer.
        static DynamicGeometryChunkInfo none;
        return info != nullptr ? *info : none;
    }

    ChunkedRecordingDevice device;
    // Left without bindings, so draws that use it ask for no default stream.
    ChannelAssigns channels;
};

// The fourth chunk would still fit the first buffer (bytes 64 to 96), but placing does not go
// back: it follows the third chunk in the second buffer at 80, already a multiple of 16, and ends
// at 112 of 128.
TEST_F(DynamicGeometryBufferTest, SharedModePlacesChunksOnWholeVerticesAndMovesOnWhenFull)
{
    SetMinimumChunks(128, 0);
    struct Step
    {
        uint32_t stride, vertices;
        int expectedBuffer;
        size_t expectedOffset;
    };
    // Stride 20 after 24 bytes starts at 40; 60 + 80 reaches the 128-byte
    // buffer's end, so that chunk takes the next buffer.
    const Step steps[] = {{24, 1, 0, 0}, {20, 1, 0, 40}, {20, 4, 1, 0}, {16, 2, 1, 80}};
    std::vector<DynamicGeometryChunkHandle> handles(std::size(steps));
    for (size_t i = 0; i < std::size(steps); ++i)
    {
        SCOPED_TRACE(i);
        ASSERT_TRUE(FillChunk(Buffer(), handles[i], steps[i].stride, steps[i].vertices, steps[i].vertices));
        const DynamicGeometryChunkInfo& info = Info(handles[i]);
        EXPECT_EQ(info.vertexBuffer, device.Live(steps[i].expectedBuffer));
        EXPECT_EQ(info.vertexByteOffset, steps[i].expectedOffset);
    }
    // Drawing names the chunk by its place in whole vertices.
    Buffer().DrawChunk(handles[1], channels, 1, nullptr);
    ASSERT_EQ(device.GetDraws().size(), 1u);
    // Byte 40 at stride 20 is vertex 2. A draw can only name whole vertices, which is why offsets
    // are rounded up to a multiple of the stride.
    EXPECT_EQ(device.Draw(0).ranges[0].firstVertex, 2u);
    EXPECT_EQ(device.Draw(0).ranges[0].vertexCount, 1u);
    EXPECT_EQ(device.Draw(0).streams[0].stride, 20u);
}

// Guards the shortcut of BufferList::alignedTo, which lets a run of one stride skip the division.
// A value left over from another stride, an empty chunk or the last frame would give an offset
// that is no multiple of the new stride.
TEST_F(DynamicGeometryBufferTest, SharedModeAlignsEveryChunkToItsStrideAcrossRunsAndFrames)
{
    // Large enough for all steps, so the device buffer never changes and the offset alone tells
    // how a chunk was placed.
    SetMinimumChunks(1024, 0);
    struct Step
    {
        bool newFrame;
        uint32_t stride, reserved, written;
        // Follows from the vertices written, not those reserved: the second chunk starts at 24 and
        // writes 2 x 24 bytes, so it ends at 72 and stride 20 goes on at 80. Counting its 3
        // reserved vertices would end it at 96 and give 100.
        size_t expectedOffset;
    };
    // Runs of one stride follow on directly; a change of stride aligns the
    // end of the last chunk up, also after a chunk released empty and after
    // the offset went back to 0 with a new frame.
    const Step steps[] = {{false, 24, 1, 1, 0},   {false, 24, 3, 2, 24},  {false, 20, 1, 1, 80},
                          {false, 24, 1, 1, 120}, {false, 24, 1, 0, 144}, {false, 16, 1, 1, 144},
                          {false, 24, 1, 1, 168}, {false, 20, 1, 1, 200}, {true, 20, 1, 1, 0},
                          {false, 24, 1, 1, 24},  {false, 24, 1, 1, 48},  {false, 20, 1, 1, 80}};
    std::vector<DynamicGeometryChunkHandle> handles(std::size(steps));
    for (size_t i = 0; i < std::size(steps); ++i)
    {
        SCOPED_TRACE(i);
        // Handles of earlier steps expire here, which is why each chunk is checked and drawn
        // within its own step.
        if (steps[i].newFrame)
            EndFrame();
        ASSERT_TRUE(FillChunk(Buffer(), handles[i], steps[i].stride, steps[i].reserved, steps[i].written));
        EXPECT_EQ(Info(handles[i]).vertexBuffer, device.Live(0));
        EXPECT_EQ(Info(handles[i]).vertexByteOffset, steps[i].expectedOffset);
        // A chunk released empty is not drawn, so there would be no draw to look at.
        if (steps[i].written != 0)
        {
            // The draw names the chunk's place in whole vertices of its stride.
            device.ClearCalls();
            Buffer().DrawChunk(handles[i], channels, 1, nullptr);
            ASSERT_EQ(device.GetDraws().size(), 1u);
            // Multiplying back gives the offset only if the division left no remainder, as with 80
            // / 20 = 4.
            EXPECT_EQ(size_t(device.Draw(0).ranges[0].firstVertex) * steps[i].stride, steps[i].expectedOffset);
        }
    }
}

TEST_F(DynamicGeometryBufferTest, BufferSizeByMode)
{
    struct Case
    {
        int mode;
        size_t minimum;
        uint32_t bytes;
        size_t expectedSize;
    };
    // Mode 2 rounds 10 bytes up to 16 but leaves 64 as it is, while modes 1 and 4 take exactly 10.
    // The minimum counts in mode 1 as well: 10 bytes under a minimum of 100 make a buffer of 100.
    const Case cases[] = {
        {2, 0, 10, 16}, {1, 0, 10, 10}, {4, 0, 10, 10}, {2, 64, 10, 64}, {2, 0, 64, 64}, {1, 100, 10, 100},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " minimum " << c.minimum << " bytes " << c.bytes);
        ChunkedRecordingDevice local(c.mode, c.minimum, 0);
        DynamicGeometryChunkHandle handle;
        // Stride 1 makes the vertex count the byte count, and without indices the vertex buffer is
        // the only one made.
        ASSERT_TRUE(FillChunk(*local.GetDynamicGeometryBuffer(), handle, 1, c.bytes, c.bytes));
        ASSERT_EQ(local.GetLiveBuffers().size(), 1u);
        EXPECT_EQ(local.Live(0)->GetBufferSize(), c.expectedSize);
    }
}

TEST_F(DynamicGeometryBufferTest, OwnBufferModesGiveEveryChunkTheNextBufferAtExactSize)
{
    // The sizes expected below are 12 x 3 = 36 and 12 x 5 = 60 bytes, with no rounding up.
    ChunkedRecordingDevice local(1);
    DynamicGeometryBuffer& buffer = *local.GetDynamicGeometryBuffer();
    DynamicGeometryChunkHandle a, b;
    ASSERT_TRUE(FillChunk(buffer, a, 12, 3, 3));
    ASSERT_TRUE(FillChunk(buffer, b, 12, 5, 5));
    ASSERT_EQ(local.GetLiveBuffers().size(), 2u);
    EXPECT_EQ(buffer.GetChunkInfo(a)->vertexBuffer, local.Live(0));
    EXPECT_EQ(buffer.GetChunkInfo(b)->vertexBuffer, local.Live(1));
    EXPECT_EQ(buffer.GetChunkInfo(b)->vertexByteOffset, 0u);
    EXPECT_EQ(local.Live(0)->GetBufferSize(), 36u);
    EXPECT_EQ(local.Live(1)->GetBufferSize(), 60u);
}

TEST_F(DynamicGeometryBufferTest, ReleasingFewerVerticesAdvancesOnlyByThoseWritten)
{
    SetMinimumChunks(1024, 0);
    DynamicGeometryChunkHandle a, b;
    ASSERT_TRUE(FillChunk(Buffer(), a, 16, 10, 3));
    ASSERT_TRUE(FillChunk(Buffer(), b, 16, 1, 1));
    // Three of the ten reserved vertices were written, so the next chunk starts at 3 x 16 = 48 and
    // not at 160.
    EXPECT_EQ(Info(b).vertexByteOffset, 48u);
    // The write ends with what was written, not what was reserved.
    const std::vector<std::string> ends = device.CallTexts("EndBufferWrite");
    ASSERT_EQ(ends.size(), 2u);
    // Both texts name the same device buffer: each chunk has a write of its own there, ended with
    // that chunk's bytes and not with the offset reached in the buffer.
    EXPECT_EQ(ends[0], "EndBufferWrite(vb1, 48)");
    EXPECT_EQ(ends[1], "EndBufferWrite(vb1, 16)");
}

TEST_F(DynamicGeometryBufferTest, QuadsWithoutDeviceQuadsDrawAsTriangles)
{
    struct Case
    {
        uint32_t vertices;
        std::vector<uint16_t> expected;
    };
    // The quad starting at vertex v becomes v, v+1, v+2 and v, v+2, v+3. Eight vertices give two
    // quads, six give one and drop the last two, and three give none.
    const Case cases[] = {
        {8, {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}},
        {6, {0, 1, 2, 0, 2, 3}},
        {3, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.vertices);
        // The cases share the fixture's device, so the draws of the case before are dropped ahead
        // of the count.
        device.ClearCalls();
        DynamicGeometryChunkHandle handle;
        ASSERT_TRUE(FillChunk(Buffer(), handle, 12, c.vertices, c.vertices, 0, kPrimitiveQuads));
        Buffer().DrawChunk(handle, channels, 1, nullptr);
        if (c.expected.empty())
        {
            EXPECT_TRUE(device.GetDraws().empty());
            continue;
        }
        ASSERT_EQ(device.GetDraws().size(), 1u);
        EXPECT_EQ(device.Draw(0).ranges[0].topology, kPrimitiveTriangles);
        // The chunk was taken without indices, so an index buffer can only come from the
        // conversion.
        EXPECT_NE(device.Draw(0).indexBuffer, nullptr);
        EXPECT_EQ(device.Draw(0).indices[0], c.expected);
    }
}

TEST_F(DynamicGeometryBufferTest, IndexedQuadsKeepTheirCornersAndDropAnIncompleteQuad)
{
    DynamicGeometryChunkHandle handle;
    ASSERT_TRUE(Buffer().GetChunk(12, 8, 10, kPrimitiveQuads, handle));
    // Two whole quads and two indices left over. The first quad, 7 6 5 4, becomes 7 6 5 and 7 5 4;
    // the trailing 9s must not turn up in the draw. The 12 indices that result are more than the
    // 10 reserved.
    const uint16_t quadIndices[10] = {7, 6, 5, 4, 3, 2, 1, 0, 9, 9};
    std::memcpy(handle.indexData, quadIndices, sizeof(quadIndices));
    Buffer().ReleaseChunk(handle, 8, 10);
    Buffer().DrawChunk(handle, channels, 1, nullptr);
    ASSERT_EQ(device.GetDraws().size(), 1u);
    EXPECT_EQ(device.Draw(0).indices[0], (std::vector<uint16_t>{7, 6, 5, 7, 5, 4, 3, 2, 1, 3, 1, 0}));
    EXPECT_EQ(device.Draw(0).ranges[0].indexCount, 12u);
}

TEST_F(DynamicGeometryBufferTest, DeviceQuadsAreDrawnAsThey)
{
    // The capabilities are read on every chunk, so the change works on a device that already
    // exists. The record is process-wide; the next ChunkedRecordingDevice sets the flag back to
    // false as it is constructed.
    GetGraphicsCaps().hasNativeQuads = true;
    DynamicGeometryChunkHandle handle;
    ASSERT_TRUE(FillChunk(Buffer(), handle, 12, 8, 8, 0, kPrimitiveQuads));
    Buffer().DrawChunk(handle, channels, 1, nullptr);
    ASSERT_EQ(device.GetDraws().size(), 1u);
    EXPECT_EQ(device.Draw(0).ranges[0].topology, kPrimitiveQuads);
    EXPECT_EQ(device.Draw(0).indexBuffer, nullptr);
    EXPECT_EQ(device.Draw(0).ranges[0].vertexCount, 8u);
}

TEST_F(DynamicGeometryBufferTest, MainThreadHandlesExpireWithTheirFrame)
{
    SetMinimumChunks(1024, 0);
    DynamicGeometryChunkHandle handle;
    ASSERT_TRUE(FillChunk(Buffer(), handle, 12, 3, 3));
    EXPECT_TRUE(Buffer().IsChunkValid(handle));
    EXPECT_EQ(handle.frame, GetDynamicGeometryFrame());
    EndFrame();
    EXPECT_FALSE(Buffer().IsChunkValid(handle));
    // Drawing an expired handle is quietly ignored: a caller that keeps one too long loses the
    // geometry and gets no error.
    Buffer().DrawChunk(handle, channels, 1, nullptr);
    EXPECT_TRUE(device.GetDraws().empty());

    // The expired handle gets a fresh id of the new frame.
    const uint32_t oldFrame = handle.frame;
    // The handle goes in with its old id and frame, and GetChunk replaces both.
    ASSERT_TRUE(FillChunk(Buffer(), handle, 12, 3, 3));
    EXPECT_NE(handle.frame, oldFrame);
    // The id counter restarts with each frame and this is the first chunk of the new one.
    EXPECT_EQ(handle.chunkId, 0u);
    Buffer().DrawChunk(handle, channels, 1, nullptr);
    EXPECT_EQ(device.GetDraws().size(), 1u);
}

TEST_F(DynamicGeometryBufferTest, ChunksOfTheNextFrameSurviveTheEndOfThisOne)
{
    SetMinimumChunks(1024, 0);
    DynamicGeometryChunkHandle current;
    ASSERT_TRUE(FillChunk(Buffer(), current, 12, 3, 3));
    // A threaded client's main thread is a frame ahead of the device: the
    // frame that ends clears its own parity only.
    const uint32_t ending = AdvanceDynamicGeometryFrame();
    // Taken between the two steps of ending a frame, so chunks of both frames exist at once. Both
    // have id 0, being the first of their frames, and only the parity of the frame keeps their
    // records apart; the vertex counts 3 and 2 tell them from each other.
    DynamicGeometryChunkHandle next;
    ASSERT_TRUE(FillChunk(Buffer(), next, 12, 2, 2));
    device.EndDynamicGeometryFrame(ending);
    EXPECT_EQ(Buffer().GetChunkInfo(current), nullptr);
    ASSERT_NE(Buffer().GetChunkInfo(next), nullptr);
    EXPECT_EQ(Buffer().GetChunkInfo(next)->vertexCount, 2u);
}

TEST_F(DynamicGeometryBufferTest, RenderThreadHandlesStayValidUntilTheBufferEndsItsFrame)
{
    // Holds a reference to the fixture's device; as a local it is destroyed before that device.
    std::unique_ptr<ChunkedDynamicGeometryBuffer> buffer;
    // The thread that constructs the buffer decides its kind. It is joined at once, so everything
    // after runs on the test's thread alone.
    std::thread([&] { buffer.reset(new ChunkedDynamicGeometryBuffer(device, 2, 1024, 1024)); }).join();
    ASSERT_TRUE(buffer->IsRenderThreadBuffer());
    DynamicGeometryChunkHandle handle;
    ASSERT_TRUE(FillChunk(*buffer, handle, 12, 3, 3));
    EXPECT_EQ(handle.frame, kRenderThreadChunkFrame);
    // Moving the main thread's frame on does not expire these handles; their frame field is a
    // constant, not a frame number.
    AdvanceDynamicGeometryFrame();
    EXPECT_TRUE(buffer->IsChunkValid(handle));
    buffer->DrawChunk(handle, channels, 1, nullptr);
    EXPECT_EQ(device.GetDraws().size(), 1u);

    // Empties the render-thread records. IsChunkValid stays true for any handle with an id on such
    // a buffer, so it is the lack of a record that keeps the next draw from happening.
    buffer->NewFrame(GetDynamicGeometryFrame());
    buffer->DrawChunk(handle, channels, 1, nullptr);
    EXPECT_EQ(device.GetDraws().size(), 1u);
    // Ids start again at 0 after the buffer's new frame.
    DynamicGeometryChunkHandle fresh;
    ASSERT_TRUE(FillChunk(*buffer, fresh, 12, 1, 1));
    EXPECT_EQ(fresh.chunkId, 0u);
}

TEST_F(DynamicGeometryBufferTest, AssignedIdsReserveNothing)
{
    DynamicGeometryChunkHandle a, b;
    Buffer().AssignChunkId(a);
    Buffer().AssignChunkId(b);
    // Compared with each other and not with fixed numbers, as only the step of one matters here.
    EXPECT_EQ(b.chunkId, a.chunkId + 1);
    EXPECT_EQ(a.vertexData, nullptr);
    // Valid means an id of the current frame, not memory behind it: the pointers of this handle
    // are null.
    EXPECT_TRUE(Buffer().IsChunkValid(a));
    EXPECT_TRUE(device.GetLiveBuffers().empty());
    // A default handle carries kNoDynamicGeometryChunk and so has no id.
    EXPECT_FALSE(Buffer().IsChunkValid(DynamicGeometryChunkHandle()));
}

TEST_F(DynamicGeometryBufferTest, SubRangeFirstVertexCountsFromTheChunksFirstVertex)
{
    SetMinimumChunks(1024, 1024);
    // Places the next chunk at byte 40: vertex 2 of stride 20.
    DynamicGeometryChunkHandle first, chunk;
    ASSERT_TRUE(FillChunk(Buffer(), first, 20, 2, 2));
    ASSERT_TRUE(FillChunk(Buffer(), chunk, 20, 8, 8, 6));
    ASSERT_EQ(Info(chunk).vertexByteOffset, 40u);

    struct Case
    {
        bool indexed;
        uint32_t firstVertex;
        uint32_t expected;
    };
    // The indexed chunk lies at vertex 2, the other at vertex 0.
    const Case cases[] = {{true, 0, 2}, {true, 3, 5}, {false, 3, 3}, {false, 1, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "indexed " << c.indexed << " first " << c.firstVertex);
        device.ClearCalls();
        DynamicGeometrySubRange range;
        range.stride = 20;
        range.firstVertex = c.firstVertex;
        range.vertexCount = 1;
        // An index count of 0 goes with the chunk that has no indices, and the draw is then not
        // indexed.
        range.indexCount = c.indexed ? 3 : 0;
        Buffer().DrawChunk(c.indexed ? chunk : first, channels, 1, nullptr, &range);
        ASSERT_EQ(device.GetDraws().size(), 1u);
        const DrawBuffersRange& drawn = device.Draw(0).ranges[0];
        // The chunk's place is added to baseVertex when indexed and to firstVertex otherwise. With
        // the chunk at byte 40, or vertex 2, first vertex 3 becomes 5; in the chunk at byte 0 it
        // stays 3.
        EXPECT_EQ(c.indexed ? drawn.baseVertex : drawn.firstVertex, c.expected);
        EXPECT_EQ(drawn.vertexCount, 1u);
    }
}

// Indices align to their own 2 bytes, not to the vertex stride. Each chunk has 6 bytes of indices,
// so the second starts at 6; aligned to 15 it would start at an odd byte, where no 16-bit index
// may lie.
TEST_F(DynamicGeometryBufferTest, IndexOffsetsStayEvenForOddStrides)
{
    SetMinimumChunks(1024, 1024);
    DynamicGeometryChunkHandle a, b;
    ASSERT_TRUE(FillChunk(Buffer(), a, 15, 3, 3, 3));
    ASSERT_TRUE(FillChunk(Buffer(), b, 15, 3, 3, 3));
    EXPECT_EQ(Info(a).indexByteOffset, 0u);
    EXPECT_EQ(Info(b).indexByteOffset, 6u);
    EXPECT_EQ(Info(b).vertexByteOffset, 45u);
    Buffer().DrawChunk(b, channels, 1, nullptr);
    ASSERT_EQ(device.GetDraws().size(), 1u);
    EXPECT_EQ(device.Draw(0).ranges[0].firstIndexByte, 6u);
    // Vertex byte 45 at stride 15 is vertex 3. The indices stay 0, 1, 2, counted from the chunk's
    // first vertex, and the base vertex makes up the difference.
    EXPECT_EQ(device.Draw(0).ranges[0].baseVertex, 3u);
    EXPECT_EQ(device.Draw(0).indices[0], (std::vector<uint16_t>{0, 1, 2}));
}

TEST_F(DynamicGeometryBufferTest, FailedMappingGivesNoPointersAndEndsNothing)
{
    device.SetBufferMappingFails(true);
    DynamicGeometryChunkHandle handle;
    EXPECT_FALSE(Buffer().GetChunk(12, 4, 6, kPrimitiveTriangles, handle));
    EXPECT_FALSE(Buffer().LastChunkSucceeded());
    EXPECT_EQ(handle.vertexData, nullptr);
    EXPECT_EQ(handle.indexData, nullptr);
    // No write was begun, so there must be none to end.
    EXPECT_EQ(device.CountCalls("EndBufferWrite"), 0);
    // Release and draw must come to nothing after a failed get, even with the full counts that
    // were asked for.
    Buffer().ReleaseChunk(handle, 4, 6);
    Buffer().DrawChunk(handle, channels, 1, nullptr);
    EXPECT_TRUE(device.GetDraws().empty());
}

TEST_F(DynamicGeometryBufferTest, ABufferThatCannotGrowFailsTheRequest)
{
    device.maxBufferSize = 64;
    DynamicGeometryChunkHandle handle;
    // Asks for 16 x 100 = 1600 bytes against a limit of 64, so the update that should enlarge the
    // buffer is dropped.
    EXPECT_FALSE(Buffer().GetChunk(16, 100, 0, kPrimitiveTriangles, handle));
    EXPECT_EQ(handle.vertexData, nullptr);
    // The request has to fail before the mapping, or the caller would get a pointer into a buffer
    // too small for its data.
    EXPECT_EQ(device.CountCalls("BeginBufferWrite"), 0);
}

TEST_F(DynamicGeometryBufferTest, EmptyChunksDrawNothing)
{
    struct Case
    {
        uint32_t vertices, indices;
    };
    // Every chunk reserves 4 vertices and 3 indices and so counts as indexed. With 4 vertices but
    // no index written it still draws nothing, and does not fall back to drawing the vertices in
    // order.
    const Case cases[] = {{0, 0}, {4, 0}, {0, 3}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.vertices << " vertices, " << c.indices << " indices");
        DynamicGeometryChunkHandle handle;
        ASSERT_TRUE(Buffer().GetChunk(12, 4, 3, kPrimitiveTriangles, handle));
        Buffer().ReleaseChunk(handle, c.vertices, c.indices);
        Buffer().DrawChunk(handle, channels, 1, nullptr);
    }
    EXPECT_TRUE(device.GetDraws().empty());
}

TEST_F(DynamicGeometryBufferTest, ChannelsTheChunkLacksComeFromDefaultStreams)
{
    SetMinimumChunks(1024, 0);
    DynamicGeometryChunkHandle handle;
    ASSERT_TRUE(FillChunk(Buffer(), handle, 12, 5, 5));
    ChannelAssigns reads;
    reads.Bind(kShaderChannelVertex, kVertexInputVertex);
    reads.Bind(kShaderChannelColor, kVertexInputColor);
    // The bindings ask for vertex and colour, while the mask says the chunk holds only the vertex
    // channel; colour has to come from a second stream.
    Buffer().DrawChunk(handle, reads, 1 << kShaderChannelVertex, nullptr);
    ASSERT_EQ(device.GetDraws().size(), 1u);
    ASSERT_EQ(device.Draw(0).streams.size(), 2u);
    EXPECT_EQ(device.Draw(0).streams[1].stride, 8u);
    ASSERT_NE(device.Draw(0).streams[1].buffer, nullptr);
    // The default stream needs an entry of 8 bytes for each of the chunk's 5 vertices; the buffer
    // may be larger.
    EXPECT_GE(device.Draw(0).streams[1].buffer->GetBufferSize(), 5u * 8u);

    // A channel the device cannot supply stays missing.
    device.ClearCalls();
    ChannelAssigns normals;
    normals.Bind(kShaderChannelNormal, kVertexInputNormal);
    Buffer().DrawChunk(handle, normals, 1 << kShaderChannelVertex, nullptr);
    ASSERT_EQ(device.GetDraws().size(), 1u);
    // The draw still goes out, with the chunk's own stream alone.
    EXPECT_EQ(device.Draw(0).streams.size(), 1u);
}

// A buffer that draws its chunks its own way, as a device's own buffer does,
// never through the device's DrawBuffers.
class OwnDrawingBuffer : public ChunkedDynamicGeometryBuffer
{
public:
    using ChunkedDynamicGeometryBuffer::ChunkedDynamicGeometryBuffer;
    void DrawChunkImpl(const DynamicGeometryChunkInfo&, const ChannelAssigns&, uint32_t, VertexDeclaration*,
                       const DrawBuffersRange&, uint32_t) override
    {
        // A plain counter is enough although one draw comes from another thread, since that thread
        // is joined before the count is read.
        ++draws;
    }
    int draws = 0;
};

// With the draw list on, each chunk drawn is one line without a mesh, however
// the buffer draws it; an empty chunk, drawn not at all, is no line; a
// draw on another thread (a threaded device's worker replaying what the
// client recorded) is no line either.
TEST_F(DynamicGeometryBufferTest, EachChunkDrawnIsOneLineOfTheDrawListWhateverDrawsIt)
{
    std::string folder = "/tmp/quelt-chunk-draws-XXXXXX";
    // mkdtemp writes the folder's final name over the X characters in place, so the string must be
    // writable and later paths are built only after this call.
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    const std::string path = folder + "/draws.txt";
    // Kept outside the loop because the buffer that counts is destroyed with its device at the end
    // of the round.
    int ownDraws = 0;
    for (const bool own : {false, true})
    {
        SCOPED_TRACE(own ? "the buffer's own draw" : "the device's DrawBuffers");
        ChunkedRecordingDevice local;
        if (own)
            local.SetDynamicGeometryBufferFactory(
                [](GfxDevice& device) -> DynamicGeometryBuffer*
                { return QUELT_NEW(OwnDrawingBuffer, kMemGfxDevice)(device, 2, 0, 0); });
        // Fetched only after the factory is set; earlier it would be the ordinary buffer, and the
        // cast to OwnDrawingBuffer below would be wrong.
        DynamicGeometryBuffer& buffer = *local.GetDynamicGeometryBuffer();
        // Without this, a second round that recorded nothing could pass on the file of the first.
        std::filesystem::remove(path);
        ASSERT_TRUE(StartDrawListRecording(path.c_str()));
        BeginDrawListFrame();
        DynamicGeometryChunkHandle drawn, empty, elsewhere;
        ASSERT_TRUE(FillChunk(buffer, drawn, 12, 3, 3, 3));
        buffer.DrawChunk(drawn, channels, 1, nullptr);
        ASSERT_TRUE(buffer.GetChunk(12, 3, 3, kPrimitiveTriangles, empty));
        buffer.ReleaseChunk(empty, 0, 0);
        buffer.DrawChunk(empty, channels, 1, nullptr);
        ASSERT_TRUE(FillChunk(buffer, elsewhere, 12, 3, 3));
        // Joined at once, so buffer, device and recording are never used by two threads at the
        // same time.
        std::thread([&] { buffer.DrawChunk(elsewhere, channels, 1, nullptr); }).join();
        FinishDrawListRecording();
        if (own)
            ownDraws = static_cast<OwnDrawingBuffer&>(buffer).draws;
        else
            EXPECT_EQ(local.GetDraws().size(), 2u);

        std::vector<std::string> lines;
        std::ifstream in(path);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        // Two of the three chunks reach the drawing step, drawn and elsewhere, but only the first
        // is drawn on the thread that records.
        ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(lines);
        // rfind from position 0 matches only at the start of the line, which leaves the rest of
        // its text open.
        EXPECT_EQ(lines[0].rfind("frame=1 draw=0 mesh=none ", 0), 0u) << lines[0];
    }
    EXPECT_EQ(ownDraws, 2);
    std::filesystem::remove_all(folder);
}

TEST_F(DynamicGeometryBufferTest, DestroyingTheBufferDeletesItsDeviceBuffers)
{
    DynamicGeometryChunkHandle a, b;
    ChunkedRecordingDevice local(1);
    ASSERT_TRUE(FillChunk(*local.GetDynamicGeometryBuffer(), a, 12, 3, 3, 3));
    ASSERT_TRUE(FillChunk(*local.GetDynamicGeometryBuffer(), b, 12, 3, 3));
    // Mode 1 shares nothing: two vertex buffers, and one index buffer for the first chunk, as the
    // second has no indices.
    EXPECT_EQ(local.GetLiveBuffers().size(), 3u);
    local.DestroyDynamicGeometryBuffer();
    EXPECT_TRUE(local.GetLiveBuffers().empty());
}
} // namespace
