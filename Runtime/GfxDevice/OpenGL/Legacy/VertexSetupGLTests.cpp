/*
 * Checks vertex setup and range drawing on a real legacy context by rendering into a small
 * offscreen framebuffer, reading pixels back and comparing the cached state with GL's own. The
 * fixture builds the context and target for each test and holds the bindings and the setup under
 * test. Tests create their own buffers and destroy them through the fixture's bindings while the
 * context is still there.
 */
#include <GL/glew.h>

#include "Runtime/GfxDevice/OpenGL/Legacy/LegacyContextGLForTests.h"
#include "Runtime/GfxDevice/OpenGL/Legacy/CapsGL.h"
#include "Runtime/GfxDevice/OpenGL/Legacy/EntryPointsGL.h"
#include "Runtime/GfxDevice/OpenGL/Legacy/StateTablesGL.h"
#include "Runtime/GfxDevice/OpenGL/Legacy/VertexSetupGL.h"

#include <cstring>
#include <vector>

namespace vertex_setup_gl_tests
{
// Position float x 2 then colour bytes x 4: 12 bytes a vertex.
struct Vertex
{
    // The two floats fill bytes 0 to 7, which puts the colour at byte 8; PositionColorLayout and
    // the pointer expected further down depend on this.
    float x, y;
    uint8_t r, g, b, a;
};

ChannelLayout PositionColorLayout()
{
    ChannelLayout layout;
    // Clears the channels that are not filled in below, so that they hold no leftover bytes.
    std::memset(&layout, 0, sizeof(layout));
    // The values are stream, byte offset, format and component count. Both channels read stream 0,
    // interleaved.
    layout.channels[kShaderChannelVertex] = {0, 0, kChannelFormatFloat, 2};
    layout.channels[kShaderChannelColor] = {0, 8, kChannelFormatColor, 4};
    return layout;
}

// Leaving the colour out keeps it in the layout but not among the requested targets, which is how
// the white default is provoked.
ChannelAssigns PositionColorAssigns(bool withColor)
{
    ChannelAssigns assigns;
    assigns.Bind(kShaderChannelVertex, kVertexInputVertex);
    if (withColor)
        assigns.Bind(kShaderChannelColor, kVertexInputColor);
    return assigns;
}

// A full-screen quad as two triangles of one colour, after a first vertex
// that is never drawn (so an offset of first vertex matters).
std::vector<Vertex> QuadVertices(uint8_t red, uint8_t green)
{
    // The corners are clip-space extremes, so the quad covers the whole viewport. The triangles
    // share the diagonal from (-1, -1) to (1, 1), the first lying below it and the second above.
    const float corners[6][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, -1}, {1, 1}, {-1, 1}};
    std::vector<Vertex> vertices;
    // Vertex 0 lies outside the clip volume and the quad occupies vertices 1 to 6. A draw starting
    // at 0 would group the corners into the wrong triangles.
    vertices.push_back({5, 5, 0, 0, 0, 255});
    for (const auto& corner : corners)
        vertices.push_back({corner[0], corner[1], red, green, 0, 255});
    return vertices;
}

// Owns the framebuffer and the objects under test. m_Ready records whether SetUp got to its end,
// and TearDown makes its own GL calls only then.
class VertexSetupGLTest : public ContextGLTest
{
protected:
    void SetUp() override
    {
        ContextGLTest::SetUp();
        // Returns before any GL call on a machine without WGL; the tests then leave through
        // SKIP_WITHOUT_GL.
        if (!WGLIsAvailableForTests())
            return;
        // A fatal failure inside the helper would otherwise only leave the helper; the macro makes
        // SetUp return too, with m_Ready still false.
        ASSERT_NO_FATAL_FAILURE(StartLegacyContextGL(GetGraphicsCaps()));
        glGenFramebuffersEXT(1, &m_Framebuffer);
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_Framebuffer);
        glGenRenderbuffersEXT(1, &m_Color);
        glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, m_Color);
        // Eight bits a channel let the colours 0 and 255 read back exactly.
        glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_RGBA8, 8, 8);
        glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_RENDERBUFFER_EXT, m_Color);
        ASSERT_EQ(glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT), GLenum(GL_FRAMEBUFFER_COMPLETE_EXT));
        glViewport(0, 0, 8, 8);
        // The clear has zero alpha while the test vertices have alpha 255, so an undrawn pixel
        // cannot pass for a drawn one.
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        m_Ready = true;
    }
    void TearDown() override
    {
        if (m_Ready)
        {
            // Has to come before the base TearDown, since Reset may still call GL to disable
            // arrays.
            m_Setup.Reset();
            glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
            glDeleteRenderbuffersEXT(1, &m_Color);
            glDeleteFramebuffersEXT(1, &m_Framebuffer);
        }
        ContextGLTest::TearDown();
    }
    // Packs the bytes as 0xRRGGBBAA, so opaque red reads 0xFF0000FF whatever the machine's byte
    // order.
    uint32_t Pixel(int x, int y)
    {
        uint8_t rgba[4] = {};
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return uint32_t(rgba[0]) << 24 | uint32_t(rgba[1]) << 16 | uint32_t(rgba[2]) << 8 | rgba[3];
    }
    bool m_Ready = false;
    GLuint m_Framebuffer = 0, m_Color = 0;
    BufferBindingsGL m_Bindings;
    VertexSetupGL m_Setup;
};

TEST_F(VertexSetupGLTest, DrawsFromBufferObjectsAndFromMemory)
{
    SKIP_WITHOUT_GL();
    // Usage 0 makes a buffer object, usage 4 keeps the bytes in memory.
    struct Case
    {
        int usage;
        bool indexed;
    };
    // Crosses both kinds of storage with both kinds of draw, because each pair takes a different
    // path for the vertex and index pointers.
    for (const Case& c : {Case{0, false}, Case{kBufferUsageSystemMemoryGL, false}, Case{0, true},
                          Case{kBufferUsageSystemMemoryGL, true}})
    {
        glClear(GL_COLOR_BUFFER_BIT);
        const std::vector<Vertex> vertices = QuadVertices(255, 0);
        GfxBufferGL vertexBuffer(kGfxBufferKindVertex);
        vertexBuffer.Update(m_Bindings, c.usage, 0, vertices.size() * sizeof(Vertex), vertices.data());
        // A nonzero name is what tells a buffer object from bytes kept in memory, and Setup and
        // DrawRangesGL branch on it.
        EXPECT_EQ(vertexBuffer.GetName() != 0, c.usage == 0);
        VertexStreamSource stream;
        stream.buffer = &vertexBuffer;
        stream.stride = sizeof(Vertex);
        DrawBuffersRange range;
        GfxBufferGL indexBuffer(kGfxBufferKindIndex);
        if (c.indexed)
        {
            // Indices count from the first vertex the setup starts at.
            const uint16_t indices[] = {7, 7, 0, 1, 2, 3, 4, 5};
            indexBuffer.Update(m_Bindings, c.usage, 0, sizeof(indices), indices);
            // Skips the two leading 7s, four bytes in all. Reading them would show, as index 7
            // counted from vertex 1 is vertex 8 and only seven vertices exist.
            range.firstIndexByte = 4;
            range.indexCount = 6;
            range.vertexCount = 6;
            m_Setup.Setup(m_Bindings, &stream, 1, PositionColorLayout(), PositionColorAssigns(true), 1);
        }
        else
        {
            // Here the draw supplies the offset and Setup starts at 0; the indexed case does the
            // reverse. Both end up at vertices 1 to 6.
            range.firstVertex = 1;
            range.vertexCount = 6;
            m_Setup.Setup(m_Bindings, &stream, 1, PositionColorLayout(), PositionColorAssigns(true), 0);
        }
        DrawRangesGL(m_Bindings, c.indexed ? &indexBuffer : nullptr, &range, 1, nullptr);
        // Pixels (1, 1) and (6, 6) lie along the shared diagonal, (1, 6) in the upper triangle and
        // (6, 1) in the lower, so a lost triangle is noticed.
        EXPECT_EQ(Pixel(1, 1), 0xFF0000FFu) << c.usage << c.indexed;
        EXPECT_EQ(Pixel(6, 6), 0xFF0000FFu) << c.usage << c.indexed;
        EXPECT_EQ(Pixel(1, 6), 0xFF0000FFu) << c.usage << c.indexed;
        EXPECT_EQ(Pixel(6, 1), 0xFF0000FFu) << c.usage << c.indexed;
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << c.usage << c.indexed;
        // Comes before the buffers go, so no array stays enabled on freed memory and the next
        // case's buffer cannot match an old record through a reused name or address.
        m_Setup.Reset();
        vertexBuffer.Destroy(m_Bindings);
        indexBuffer.Destroy(m_Bindings);
    }
}

TEST_F(VertexSetupGLTest, PointersAreSetOnlyWhenTheirRecordChanges)
{
    SKIP_WITHOUT_GL();
    const std::vector<Vertex> vertices = QuadVertices(0, 255);
    GfxBufferGL buffer(kGfxBufferKindVertex);
    buffer.Update(m_Bindings, 0, 0, vertices.size() * sizeof(Vertex), vertices.data());
    VertexStreamSource stream{&buffer, sizeof(Vertex)};
    m_Setup.Setup(m_Bindings, &stream, 1, PositionColorLayout(), PositionColorAssigns(true), 1);
    // One call for the position and one for the colour.
    EXPECT_EQ(m_Setup.GetPointerCalls(), 2);
    EXPECT_TRUE(m_Setup.IsEnabled(kVertexInputVertex));
    EXPECT_TRUE(m_Setup.IsEnabled(kVertexInputColor));
    // Colour offset 8 plus one vertex of 12 bytes, with no base address because the data sits in a
    // buffer object.
    EXPECT_EQ(m_Setup.GetRecord(kVertexInputColor).pointer, reinterpret_cast<const void*>(8 + 12));
    EXPECT_EQ(m_Setup.GetRecord(kVertexInputColor).type, GLenum(GL_UNSIGNED_BYTE));

    m_Setup.Setup(m_Bindings, &stream, 1, PositionColorLayout(), PositionColorAssigns(true), 1);
    // An identical setup adds no calls.
    EXPECT_EQ(m_Setup.GetPointerCalls(), 2);
    m_Setup.Setup(m_Bindings, &stream, 1, PositionColorLayout(), PositionColorAssigns(true), 0);
    // Moving the first vertex from 1 to 0 changes both pointers, 12 to 0 and 20 to 8, so both are
    // specified again.
    EXPECT_EQ(m_Setup.GetPointerCalls(), 4);
    GLint colorArray = -1;
    // Asks GL itself, since IsEnabled reports only the cache.
    glGetIntegerv(GL_COLOR_ARRAY, &colorArray);
    EXPECT_EQ(colorArray, GL_TRUE);
    buffer.Destroy(m_Bindings);
}

TEST_F(VertexSetupGLTest, AMissingColorDrawsWhiteAndUnusedArraysGoOff)
{
    SKIP_WITHOUT_GL();
    const std::vector<Vertex> vertices = QuadVertices(255, 0);
    GfxBufferGL buffer(kGfxBufferKindVertex);
    buffer.Update(m_Bindings, kBufferUsageSystemMemoryGL, 0, vertices.size() * sizeof(Vertex), vertices.data());
    VertexStreamSource stream{&buffer, sizeof(Vertex)};
    m_Setup.Setup(m_Bindings, &stream, 1, PositionColorLayout(), PositionColorAssigns(true), 1);
    EXPECT_TRUE(m_Setup.IsEnabled(kVertexInputColor));

    // Blue stands for a colour left by earlier work. The quad would come out blue if Setup did not
    // set white, or red if the colour array stayed on.
    glColor4f(0.0f, 0.0f, 1.0f, 1.0f);
    m_Setup.Setup(m_Bindings, &stream, 1, PositionColorLayout(), PositionColorAssigns(false), 1);
    EXPECT_FALSE(m_Setup.IsEnabled(kVertexInputColor));
    GLint colorArray = -1;
    glGetIntegerv(GL_COLOR_ARRAY, &colorArray);
    EXPECT_EQ(colorArray, GL_FALSE);
    DrawBuffersRange range;
    // firstVertex is left alone because Setup already starts at vertex 1.
    range.vertexCount = 6;
    DrawRangesGL(m_Bindings, nullptr, &range, 1, nullptr);
    EXPECT_EQ(Pixel(4, 4), 0xFFFFFFFFu);
    buffer.Destroy(m_Bindings);
}

TEST_F(VertexSetupGLTest, TheUnnumberedTexcoordIsReportedAndNotBound)
{
    SKIP_WITHOUT_GL();
    const std::vector<Vertex> vertices = QuadVertices(255, 0);
    GfxBufferGL buffer(kGfxBufferKindVertex);
    buffer.Update(m_Bindings, kBufferUsageSystemMemoryGL, 0, vertices.size() * sizeof(Vertex), vertices.data());
    VertexStreamSource stream{&buffer, sizeof(Vertex)};
    ChannelLayout layout = PositionColorLayout();
    // The source needs a valid channel and stream; otherwise Setup would skip the target before
    // reaching its warning.
    layout.channels[kShaderChannelTexCoord0] = {0, 0, kChannelFormatFloat, 2};
    ChannelAssigns assigns = PositionColorAssigns(true);
    assigns.Bind(kShaderChannelTexCoord0, kVertexInputTexCoord);
    testing::internal::CaptureStdout();
    m_Setup.Setup(m_Bindings, &stream, 1, layout, assigns, 0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Warning: unspecified texcoord bound\n"), std::string::npos);
    EXPECT_FALSE(m_Setup.IsEnabled(kVertexInputTexCoord));
    // Only position and colour were specified; the warning path leaves before any pointer call.
    EXPECT_EQ(m_Setup.GetPointerCalls(), 2);
    buffer.Destroy(m_Bindings);
}

TEST_F(VertexSetupGLTest, DrawStatisticsCountPrimitivesPerTopology)
{
    SKIP_WITHOUT_GL();
    struct Case
    {
        GfxPrimitiveType topology;
        uint32_t count;
        int primitives;
    };
    // Each row gives a vertex count and the primitives it makes: 6 / 3 = 2 triangles, 10 - 2 = 8
    // in a strip, 8 / 4 = 2 quads, 6 / 2 = 3 lines. A line strip of one vertex makes none.
    const Case cases[] = {{kPrimitiveTriangles, 6, 2}, {kPrimitiveTriangleStrip, 10, 8}, {kPrimitiveQuads, 8, 2},
                          {kPrimitiveLines, 6, 3},     {kPrimitiveLineStrip, 1, 0},      {kPrimitivePoints, 5, 5}};
    const std::vector<Vertex> vertices = QuadVertices(255, 0);
    std::vector<Vertex> many(vertices);
    // The draws really read client memory, so the array must cover the largest count, 10; the quad
    // data alone has seven vertices.
    many.resize(12, vertices.back());
    GfxBufferGL buffer(kGfxBufferKindVertex);
    buffer.Update(m_Bindings, kBufferUsageSystemMemoryGL, 0, many.size() * sizeof(Vertex), many.data());
    VertexStreamSource stream{&buffer, sizeof(Vertex)};
    m_Setup.Setup(m_Bindings, &stream, 1, PositionColorLayout(), PositionColorAssigns(true), 0);
    for (const Case& c : cases)
    {
        GfxDeviceStats stats;
        stats.ResetFrame();
        // Two ranges in one call separate the counters: two draw calls and doubled totals, but a
        // single batch.
        DrawBuffersRange ranges[2];
        for (DrawBuffersRange& range : ranges)
        {
            range.topology = c.topology;
            range.vertexCount = c.count;
        }
        DrawRangesGL(m_Bindings, nullptr, ranges, 2, &stats);
        EXPECT_EQ(stats.counters.drawCalls, 2) << c.topology;
        EXPECT_EQ(stats.counters.drawBatches, 1) << c.topology;
        EXPECT_EQ(stats.counters.drawPrimitives, 2 * c.primitives) << c.topology;
        EXPECT_EQ(stats.counters.drawVertices, int(2 * c.count)) << c.topology;
    }
    // An index buffer with no storage draws nothing.
    GfxBufferGL empty(kGfxBufferKindIndex);
    GfxDeviceStats stats;
    stats.ResetFrame();
    DrawBuffersRange range;
    range.indexCount = 3;
    DrawRangesGL(m_Bindings, &empty, &range, 1, &stats);
    // A count of zero shows that the early return comes before the statistics as well as before
    // the draw.
    EXPECT_EQ(stats.counters.drawCalls, 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    buffer.Destroy(m_Bindings);
}
} // namespace vertex_setup_gl_tests
