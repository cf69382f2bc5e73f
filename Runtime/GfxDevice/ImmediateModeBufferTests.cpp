/*
 * Draws through the immediate-mode buffer on a recording device and checks the draws, vertices,
 * indices and buffers that come out. The parameterised tests run twice, once through the dynamic
 * geometry buffer and once through the buffer's own vertex buffer, and expect the same batches
 * from both. Separate tests cover a lost buffer and a failed mapping, the device's forwarding
 * calls, and the debug shapes as a plain list of calls. The capabilities and the current device
 * are shared by the process, so an installer object saves them and puts them back around each test
 * that changes them.
 */
#include "Runtime/GfxDevice/ImmediateModeBuffer.h"

#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/GfxDevice/MeshVertexFormat.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Tests/Support/GfxDevice/RecordingGfxDevice.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
// Reads the first vertex stream of a draw back as vertices. The bytes are copied because a byte
// vector is not an array of ImmediateVertex; the empty check avoids passing null pointers to
// memcpy.
std::vector<ImmediateVertex> DrawnImmediateVertices(const RecordedGfxDraw& draw)
{
    const std::vector<uint8_t>& bytes = draw.vertices.at(0);
    std::vector<ImmediateVertex> vertices(bytes.size() / sizeof(ImmediateVertex));
    if (!vertices.empty())
        std::memcpy(vertices.data(), bytes.data(), vertices.size() * sizeof(ImmediateVertex));
    return vertices;
}

// The recording device with the chunked buffer of the null device.
class ImmediateRecordingDevice : public RecordingGfxDevice
{
public:
    ImmediateRecordingDevice()
    {
        SetDynamicGeometryBufferFactory(
            [](GfxDevice& device) -> DynamicGeometryBuffer*
            { return QUELT_NEW(ChunkedDynamicGeometryBuffer, kMemGfxDevice)(device, 1, 0, 0); });
    }
    // The checked access throws on a missing draw instead of reading past the list.
    const RecordedGfxDraw& Draw(size_t i) const { return GetDraws().at(i); }
};

// Installs the device for the test (declarations come from it), and gives
// the process back the device and the capabilities it had: the tests change
// the capabilities they draw under, and later tests read them.
class ImmediateDeviceInstaller
{
public:
    // The initialisers save the old device and capabilities before the body replaces the device.
    // GetGfxDevice is called just when a device exists; otherwise null is kept and later restored.
    explicit ImmediateDeviceInstaller(GfxDevice& device)
        : m_Previous(IsGfxDeviceCreated() ? &GetGfxDevice() : nullptr), m_Caps(GetGraphicsCaps())
    {
        SetGfxDevice(&device);
    }
    ~ImmediateDeviceInstaller()
    {
        SetGfxDevice(m_Previous);
        GetGraphicsCaps() = m_Caps;
    }

private:
    GfxDevice* m_Previous;
    // A full copy, since the tests write into the shared record itself and a reference would
    // follow their changes.
    GraphicsCaps m_Caps;
};

// The parameter is true for the dynamic geometry buffer and false for the buffer's own vertex
// buffer.
class ImmediateModeBufferTest : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        // The fixture's members are built before SetUp runs, so the installer has already saved
        // the values that these lines overwrite.
        GetGraphicsCaps().hasNativeQuads = false;
        GetGraphicsCaps().usesGenericVertexAttributes = false;
        // Both ways of drawing: the dynamic geometry buffer, or the
        // buffer's own vertex buffer.
        GetGraphicsCaps().usesDynamicGeometryBatching = GetParam();
        const uint32_t ending = AdvanceDynamicGeometryFrame();
        device.EndDynamicGeometryFrame(ending);
    }

    // The order matters: the installer is declared second and so destroyed first, which takes the
    // device out of use before the device itself goes away.
    ImmediateRecordingDevice device;
    ImmediateDeviceInstaller installer{device};
};

// 1000 vertices need two batches: 768, then the last two repeated plus the remaining 232, which is
// 234.
TEST_P(ImmediateModeBufferTest, StripsContinueAcrossTheBatchBreakWithTheCallersColour)
{
    ImmediateModeBuffer buffer(device);
    buffer.Begin(kPrimitiveTriangleStrip, nullptr);
    // Set after Begin, which would reset it to white, and set just once, so the second batch has
    // this colour only if the break leaves the current vertex alone.
    buffer.SetColor(0.25f, 0.5f, 0.75f, 1.0f);
    // Vertex i of the input (from 1) has x = i.
    for (int i = 1; i <= 1000; ++i)
        buffer.Vertex(float(i), 0.0f, 0.0f);
    buffer.End();

    ASSERT_EQ(device.GetDraws().size(), 2u);
    EXPECT_EQ(device.Draw(0).ranges[0].vertexCount, 768u);
    EXPECT_EQ(device.Draw(1).ranges[0].vertexCount, 234u);
    const std::vector<ImmediateVertex> second = DrawnImmediateVertices(device.Draw(1));
    ASSERT_EQ(second.size(), 234u);
    // x is the vertex's number in the input, so 767, 768, 769 shows that two vertices are repeated
    // and none is skipped.
    EXPECT_EQ(second[0].position[0], 767.0f);
    EXPECT_EQ(second[1].position[0], 768.0f);
    EXPECT_EQ(second[2].position[0], 769.0f);
    EXPECT_EQ(second.back().position[0], 1000.0f);
    // Includes the two repeated vertices, which must carry the caller's colour like the rest.
    for (const ImmediateVertex& v : second)
    {
        EXPECT_EQ(v.color[0], 0.25f);
        EXPECT_EQ(v.color[2], 0.75f);
    }
    EXPECT_FALSE(buffer.IsOpen());
}

TEST_P(ImmediateModeBufferTest, BatchesByTopology)
{
    struct Case
    {
        GfxPrimitiveType topology;
        int vertices;
        // The vertex count of each expected draw, in order. An empty list means no draw: one
        // vertex makes no line strip and two make no triangle. 769 line vertices give one draw,
        // because the single vertex left over makes no line.
        std::vector<uint32_t> drawnVertices;
    };
    // Triangles: 768 (256 triangles), then 232 (77, one vertex ignored).
    const Case cases[] = {
        {kPrimitiveTriangles, 1000, {768, 232}},
        {kPrimitiveLines, 769, {768}},
        {kPrimitiveLineStrip, 1, {}},
        {kPrimitivePoints, 5, {5}},
        {kPrimitiveTriangles, 2, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "topology " << c.topology << ", " << c.vertices << " vertices");
        // The device is shared by the rows, so draws from the row before must not be counted
        // again.
        device.ClearCalls();
        ImmediateModeBuffer buffer(device);
        buffer.Begin(c.topology, nullptr);
        for (int i = 0; i < c.vertices; ++i)
            buffer.Vertex(float(i), 1.0f, 2.0f);
        buffer.End();
        EXPECT_FALSE(buffer.IsOpen());
        // Fatal on a mismatch, because the loop below indexes the draws by the expected count.
        ASSERT_EQ(device.GetDraws().size(), c.drawnVertices.size());
        for (size_t d = 0; d < c.drawnVertices.size(); ++d)
        {
            EXPECT_EQ(device.Draw(d).ranges[0].vertexCount, c.drawnVertices[d]);
            // Holds for these rows because none of them uses quads, which would be drawn as
            // triangles.
            EXPECT_EQ(device.Draw(d).ranges[0].topology, c.topology);
        }
    }
    // 232 / 3 leaves one vertex over, a strip makes two triangles fewer than it has vertices, and
    // 8 / 4 makes two quads.
    EXPECT_EQ(GetImmediatePrimitiveCount(kPrimitiveTriangles, 232), 77u);
    EXPECT_EQ(GetImmediatePrimitiveCount(kPrimitiveTriangleStrip, 234), 232u);
    EXPECT_EQ(GetImmediatePrimitiveCount(kPrimitiveQuads, 8), 2u);
    // A topology value that the count does not handle gives 0, so a batch with it would draw
    // nothing.
    EXPECT_EQ(GetImmediatePrimitiveCount(GfxPrimitiveType(9), 8), 0u);
}

TEST_P(ImmediateModeBufferTest, QuadsWithoutDeviceQuadsDrawTwelveIndicesForTwoQuads)
{
    ImmediateModeBuffer buffer(device);
    buffer.Begin(kPrimitiveQuads, nullptr);
    for (int i = 0; i < 8; ++i)
        buffer.Vertex(float(i), 0.0f, 0.0f);
    buffer.End();
    ASSERT_EQ(device.GetDraws().size(), 1u);
    const RecordedGfxDraw& draw = device.Draw(0);
    EXPECT_EQ(draw.ranges[0].topology, kPrimitiveTriangles);
    EXPECT_EQ(draw.ranges[0].indexCount, 12u);
    ASSERT_EQ(draw.indices[0].size(), 12u);
    // Both forms draw each quad's four corners as two triangles.
    std::vector<uint16_t> sorted(draw.indices[0].begin(), draw.indices[0].begin() + 6);
    // Sorting makes the check independent of the order of the indices. Corners 0 and 2 appear
    // twice because they lie on the diagonal that both triangles share.
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<uint16_t>{0, 0, 1, 2, 2, 3}));
    if (!GetParam())
    {
        // The exact order is checked for the own buffer alone, where the indices come from
        // CreateQuadIndexBuffer.
        EXPECT_EQ(draw.indices[0], (std::vector<uint16_t>{1, 2, 0, 2, 3, 0, 5, 6, 4, 6, 7, 4}));
    }
}

TEST_P(ImmediateModeBufferTest, AttributesPersistUntilACallersBegin)
{
    ImmediateModeBuffer buffer(device);
    buffer.SetNormal(0.0f, 1.0f, 0.0f);
    // Unit 4 is out of range. The loop below would find a 9 if the call had written to another
    // unit.
    buffer.SetTexCoord(4, 9.0f, 9.0f, 9.0f);
    buffer.SetTexCoord(1, 0.5f, 0.25f, 0.0f);
    EXPECT_EQ(buffer.GetCurrentVertex().texCoords[1][0], 0.5f);
    for (int unit = 0; unit < 4; ++unit)
    {
        if (unit != 1)
        {
            EXPECT_EQ(buffer.GetCurrentVertex().texCoords[unit][0], 0.0f);
        }
    }

    buffer.Begin(kPrimitiveLines, nullptr);
    // Begin starts from the default vertex.
    EXPECT_EQ(buffer.GetCurrentVertex().normal[1], 0.0f);
    // The reset gives white, not zero, so vertices without a colour of their own are drawn white.
    EXPECT_EQ(buffer.GetCurrentVertex().color[0], 1.0f);
    buffer.SetTexCoordAll(0.1f, 0.2f, 0.3f);
    buffer.Vertex(0, 0, 0);
    // A second Begin while open changes nothing.
    buffer.Begin(kPrimitiveTriangles, nullptr);
    // The ignored Begin must keep the lines topology and the current vertex too. The 0.3 found in
    // this vertex below shows that no reset took place.
    buffer.Vertex(1, 0, 0);
    buffer.End();
    ASSERT_EQ(device.GetDraws().size(), 1u);
    EXPECT_EQ(device.Draw(0).ranges[0].topology, kPrimitiveLines);
    const std::vector<ImmediateVertex> drawn = DrawnImmediateVertices(device.Draw(0));
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[1].texCoords[3][2], 0.3f);
    EXPECT_EQ(drawn[1].position[0], 1.0f);

    // End without Begin draws nothing; the attributes outlive the batch.
    buffer.End();
    EXPECT_EQ(device.GetDraws().size(), 1u);
    // End leaves the current vertex as it was; it takes ResetVertex or a Begin that opens a batch
    // to clear it.
    EXPECT_EQ(buffer.GetCurrentVertex().texCoords[0][1], 0.2f);
    buffer.ResetVertex();
    EXPECT_EQ(buffer.GetCurrentVertex().texCoords[0][1], 0.0f);
    EXPECT_EQ(buffer.GetCurrentVertex().color[3], 1.0f);
}

TEST_P(ImmediateModeBufferTest, DrawsWithTheCallersChannelsOrTheDefaults)
{
    ImmediateModeBuffer buffer(device);
    buffer.Begin(kPrimitivePoints, nullptr);
    buffer.Vertex(0, 0, 0);
    buffer.End();
    // Binds the position alone, to tell the caller's channels from the defaults, which bind seven.
    ChannelAssigns own;
    own.Bind(kShaderChannelVertex, kVertexInputVertex);
    buffer.Begin(kPrimitivePoints, &own);
    buffer.Vertex(0, 0, 0);
    buffer.End();
    ASSERT_EQ(device.GetDraws().size(), 2u);
    EXPECT_TRUE(device.Draw(0).channels == buffer.GetDefaultChannels());
    EXPECT_TRUE(device.Draw(1).channels == own);
    // The stride is the full vertex whatever the channels read, because the whole struct is
    // written each time.
    EXPECT_EQ(device.Draw(0).streams[0].stride, 88u);
    // The declaration covers what the channels read of the 88-byte layout.
    const ChannelLayout* requested = RecordingGfxDevice::GetDeclarationLayout(device.Draw(1).declaration);
    ASSERT_NE(requested, nullptr);
    const ChannelInfo* layout = requested->channels;
    EXPECT_EQ(layout[kShaderChannelVertex].dimension, 3);
    // The caller's channels read no colour, so the declaration leaves it out although the vertices
    // contain it.
    EXPECT_EQ(layout[kShaderChannelColor].dimension, 0);
    EXPECT_EQ(buffer.GetVertexFormat()->GetId(), 1);
    EXPECT_TRUE(buffer.GetVertexFormat()->IsRenderThread());
}

TEST_P(ImmediateModeBufferTest, DefaultChannelsFollowTheVertexInputKind)
{
    struct Case
    {
        bool generic;
        ShaderChannel channel;
        VertexInputSlot slot;
    };
    // With generic attributes the slot is 12 plus the channel number: colour is channel 2 and
    // lands in 14, the last texture coordinate is channel 6 and lands in 18.
    const Case cases[] = {
        {false, kShaderChannelVertex, kVertexInputVertex},    {false, kShaderChannelColor, kVertexInputColor},
        {false, kShaderChannelNormal, kVertexInputNormal},    {false, kShaderChannelTexCoord3, VertexInputSlot(7)},
        {true, kShaderChannelVertex, VertexInputSlot(12)},    {true, kShaderChannelColor, VertexInputSlot(14)},
        {true, kShaderChannelTexCoord3, VertexInputSlot(18)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "generic " << c.generic << " channel " << c.channel);
        GetGraphicsCaps().usesGenericVertexAttributes = c.generic;
        // A new buffer per row, because the default channels are chosen in the constructor and
        // would not follow the changed capability.
        ImmediateModeBuffer buffer(device);
        EXPECT_EQ(buffer.GetDefaultChannels().GetSourceForTarget(c.slot), c.channel);
        // Seven low bits, one for each channel of the vertex. Both kinds of input bind the same
        // sources and differ in the slots alone.
        EXPECT_EQ(buffer.GetDefaultChannels().GetSourceMap(), 0x7Fu);
    }
}

// Bool() runs each TEST_P of the fixture with false and with true.
INSTANTIATE_TEST_SUITE_P(DynamicOrOwnBuffer, ImmediateModeBufferTest, ::testing::Bool());

// Follows the own vertex buffer through creation, loss and a failed mapping. The dynamic path
// makes no such buffer, so this stands outside the parameterised fixture.
TEST(ImmediateModeOwnBuffer, ALostBufferIsMadeAgainAndANullMappingOpensNothing)
{
    ImmediateRecordingDevice device;
    ImmediateDeviceInstaller installer(device);
    GetGraphicsCaps().usesDynamicGeometryBatching = false;
    ImmediateModeBuffer buffer(device);
    buffer.Begin(kPrimitivePoints, nullptr);
    buffer.End();
    // Begin creates the buffer even though no vertex follows.
    ASSERT_EQ(device.GetLiveBuffers().size(), 1u);
    RecordingGfxBuffer* own = device.GetLiveBuffers()[0];
    EXPECT_EQ(own->GetBufferSize(), 768u * 88u);
    EXPECT_EQ(own->GetUsageMode(), kGfxBufferUsageDynamic);
    // Stands for the device losing the memory while the buffer object lives on.
    own->ReleaseDeviceMemory();
    const int updates = device.CountCalls("UpdateBuffer");
    buffer.Begin(kPrimitivePoints, nullptr);
    buffer.End();
    // One update more means that the lost buffer got its storage again. The size below is read
    // through the old pointer, so the object was reused and not replaced.
    EXPECT_EQ(device.CountCalls("UpdateBuffer"), updates + 1);
    EXPECT_EQ(own->GetBufferSize(), 768u * 88u);

    // From here a mapping gives null, which leaves m_Write null: Begin opens nothing, and Vertex
    // and End must cope with that.
    device.SetBufferMappingFails(true);
    buffer.Begin(kPrimitivePoints, nullptr);
    EXPECT_FALSE(buffer.IsOpen());
    buffer.Vertex(0, 0, 0);
    buffer.End();
    // Covers the whole test: the two earlier batches were empty and the third never opened.
    EXPECT_TRUE(device.GetDraws().empty());
}

// Uses the device's own immediate calls instead of a separate buffer, to show that they all reach
// the one buffer the device holds.
TEST(ImmediateModeOnTheDevice, TheBaseSlotsDrawThroughTheDevicesBuffer)
{
    ImmediateRecordingDevice device;
    ImmediateDeviceInstaller installer(device);
    GetGraphicsCaps().hasNativeQuads = false;
    GetGraphicsCaps().usesDynamicGeometryBatching = true;
    device.EndDynamicGeometryFrame(AdvanceDynamicGeometryFrame());

    // A cube: six quads drawn as twelve triangles from the dynamic buffer.
    device.ImmediateShape(0, 0, 0, 1, 0);
    ASSERT_EQ(device.GetDraws().size(), 1u);
    EXPECT_EQ(device.Draw(0).ranges[0].topology, kPrimitiveTriangles);
    // Six quads with six indices each.
    EXPECT_EQ(device.Draw(0).ranges[0].indexCount, 36u);
    // The shape sends 6 faces of 4 corners through the device's call, one call per vertex.
    EXPECT_EQ(device.CountCalls("ImmediateVertex"), 24);

    // Invalidating the state resets the current vertex, here its colour.
    device.ImmediateColor(0.5f, 0.5f, 0.5f, 0.5f);
    EXPECT_EQ(device.GetImmediateModeBuffer().GetCurrentVertex().color[0], 0.5f);
    device.InvalidateState();
    EXPECT_EQ(device.GetImmediateModeBuffer().GetCurrentVertex().color[0], 1.0f);
    device.ImmediateTexCoord(4, 1, 1, 1);
    // Reaches unit 3 as well, the last of the four, which is the one checked.
    device.ImmediateTexCoordAll(0.5f, 0, 0);
    EXPECT_EQ(device.GetImmediateModeBuffer().GetCurrentVertex().texCoords[3][0], 0.5f);
    device.ImmediateNormal(0, 0, 1);
    EXPECT_EQ(device.GetImmediateModeBuffer().GetCurrentVertex().normal[2], 1.0f);
}

// Records what the base's shapes emit through the immediate-mode calls.
class ShapeRecordingDevice : public RecordingGfxDevice
{
public:
    // These overrides do not call the base, so no buffer is made and nothing is drawn; a shape
    // leaves just the list of its calls.
    void ImmediateBegin(GfxPrimitiveType type, const ChannelAssigns*) override { begins.push_back(type); }
    void ImmediateNormal(float x, float y, float z) override { normals.push_back({x, y, z}); }
    void ImmediateVertex(float x, float y, float z) override { vertices.push_back({x, y, z}); }
    void ImmediateEnd() override { ++ends; }

    std::vector<GfxPrimitiveType> begins;
    std::vector<Vector3f> normals;
    std::vector<Vector3f> vertices;
    int ends = 0;
};

TEST(ImmediateShape, CubeCornersAtPlusMinusSize)
{
    ShapeRecordingDevice device;
    device.ImmediateShape(0, 0, 0, 1, 0);
    ASSERT_EQ(device.begins, std::vector<GfxPrimitiveType>{kPrimitiveQuads});
    EXPECT_EQ(device.ends, 1);
    ASSERT_EQ(device.normals.size(), 1u);
    EXPECT_EQ(device.normals[0], Vector3f(0, 0, 0));
    ASSERT_EQ(device.vertices.size(), 24u);
    // Each coordinate of each corner is at distance size from the centre, so the size is half an
    // edge and not a whole one.
    for (const Vector3f& v : device.vertices)
        for (float c : {v.x, v.y, v.z})
            EXPECT_EQ(std::fabs(c), 1.0f);
    // Faces in order z - s, z + s, x - s, x + s, y - s, y + s, each with
    // four distinct corners.
    const float faceValue[6] = {-1, 1, -1, 1, -1, 1};
    // Indexes into x, y, z: the first two faces are fixed in z, the next two in x and the last two
    // in y.
    const int faceAxis[6] = {2, 2, 0, 0, 1, 1};
    for (int face = 0; face < 6; ++face)
        for (int corner = 0; corner < 4; ++corner)
        {
            const Vector3f& v = device.vertices[size_t(face * 4 + corner)];
            // An array, so that the face's axis can select the coordinate to compare.
            const float along[3] = {v.x, v.y, v.z};
            EXPECT_EQ(along[faceAxis[face]], faceValue[face]) << "face " << face;
        }

    // Centre and size move and scale it.
    ShapeRecordingDevice moved;
    moved.ImmediateShape(10, 20, 30, 0.5f, 0);
    // The first corner of the first face has offsets 1, -1 and -1, so it is 10 + 0.5, 20 - 0.5, 30
    // - 0.5.
    EXPECT_EQ(moved.vertices[0], Vector3f(10.5f, 19.5f, 29.5f));
}

TEST(ImmediateShape, SphereIsADodecahedronOfOutwardTriangles)
{
    ShapeRecordingDevice device;
    // Away from the origin, so a coordinate that missed the offset would show up as a wrong
    // radius.
    const Vector3f centre(1, -2, 3);
    const float size = 2.0f;
    device.ImmediateShape(centre.x, centre.y, centre.z, size, 1);
    ASSERT_EQ(device.begins, std::vector<GfxPrimitiveType>{kPrimitiveTriangles});
    // 12 pentagons, 3 triangles in each, 3 vertices in each triangle.
    ASSERT_EQ(device.vertices.size(), 108u);
    const float r = 1.258408f * size;
    // The tolerance is a thousandth of the radius because the vertex table is rounded to three
    // decimals.
    for (const Vector3f& v : device.vertices)
        EXPECT_NEAR(Magnitude(v - centre), r, r * 1e-3f);
    for (size_t t = 0; t < 108; t += 3)
    {
        // Taken relative to the centre, so that the sum of the corners below points outwards from
        // the middle of the shape.
        const Vector3f a = device.vertices[t] - centre;
        const Vector3f b = device.vertices[t + 1] - centre;
        const Vector3f c = device.vertices[t + 2] - centre;
        // The cross product is the normal given by the winding, and a + b + c points from the
        // centre through the triangle. A positive dot product means that the triangle is
        // counter-clockwise seen from outside.
        EXPECT_GT(Dot(Cross(b - a, c - a), a + b + c), 0.0f) << "triangle " << t / 3;
    }
}

TEST(ImmediateShape, UnknownShapeLogsAndDrawsNothing)
{
    // Must exist before the call, so that it catches the message.
    LogCapture log;
    ShapeRecordingDevice device;
    // Shape 2 is the first value past the two known ones. It is turned away before ImmediateBegin,
    // so not even an empty batch is opened.
    device.ImmediateShape(0, 0, 0, 1, 2);
    EXPECT_TRUE(log.Contains("Unknown ImmediateShape"));
    EXPECT_TRUE(device.begins.empty());
    EXPECT_TRUE(device.vertices.empty());
}
} // namespace
