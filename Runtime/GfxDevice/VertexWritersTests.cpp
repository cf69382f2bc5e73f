/*
 * Runs the writers on small hand-made vertices and index lists and compares the output with values
 * worked out beforehand. Returned ends, counts and advanced cursors are checked along with the
 * contents, since callers continue writing from them. Vertex results are compared at fixed byte
 * offsets, which pins the order of the channels in the output. The last test checks the sprite
 * writer bit by bit against the matrix's own point transform and watches the memory just past the
 * output.
 */
#include "Runtime/GfxDevice/VertexWriters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// Scales one axis only, so the inverse transpose and the plain 3x3 give different normals.
Matrix4x4f WriterScaleX(float scale)
{
    Matrix4x4f m;
    m.SetIdentity();
    m.Get(0, 0) = scale;
    return m;
}

// Copies the floats out of the byte buffer, which need not be aligned for them. The vectors are
// then compared exactly, not within a tolerance.
std::vector<float> WriterFloats(const uint8_t* p, size_t count)
{
    std::vector<float> out(count);
    std::memcpy(out.data(), p, count * 4);
    return out;
}
} // namespace

TEST(VertexWriters, InverseTransposeHalvesNormalsUnderAnXScaleOfTwo)
{
    // Position, normal, tangent.
    const float source[10] = {1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    uint8_t out[40] = {};
    const Matrix4x4f m = WriterScaleX(2.0f);
    uint8_t* end = TransformVertices(out, m, 1, reinterpret_cast<const uint8_t*>(source), 12, 24, 40, nullptr, 0, 0,
                                     kTransformNormalsInverseTranspose);
    EXPECT_EQ(end, out + 40);
    // Position x is 1 * 2 = 2 and normal x is 1 / 2 = 0.5. The tangent takes the plain 3x3 even
    // with the flag, giving 2, and its w stays 1.
    EXPECT_EQ(WriterFloats(out, 10), (std::vector<float>{2, 0, 0, 0.5f, 0, 0, 2, 0, 0, 1}));

    // Without the flag the normal takes the plain 3x3.
    TransformVertices(out, m, 1, reinterpret_cast<const uint8_t*>(source), 12, 24, 40, nullptr, 0, 0, 0);
    EXPECT_EQ(WriterFloats(out + 12, 3), (std::vector<float>{2, 0, 0}));
}

TEST(VertexWriters, DefaultsFillWhatTheSourceLacksInLayoutOrder)
{
    const float source[3] = {1, 2, 3};
    const uint8_t other[4] = {9, 8, 7, 6};
    Matrix4x4f m;
    m.SetIdentity();
    // Only the position may move, from 1 to 11; the filled normal and tangent stay as they are.
    m.Get(0, 3) = 10.0f; // translate x
    // Position, normal, colour, texture coordinate, copied bytes and tangent, in output order: 56
    // bytes.
    uint8_t out[12 + 12 + 4 + 8 + 4 + 16] = {};
    uint8_t* end =
        TransformVertices(out, m, 1, reinterpret_cast<const uint8_t*>(source), -1, -1, 12, other, 4, 4,
                          kTransformFillNormal | kTransformFillColor | kTransformFillTexCoord | kTransformFillTangent);
    ASSERT_EQ(end, out + sizeof(out));
    EXPECT_EQ(WriterFloats(out, 6), (std::vector<float>{11, 2, 3, 0, 0, 1}));
    EXPECT_EQ(std::vector<uint8_t>(out + 24, out + 28), (std::vector<uint8_t>{255, 255, 255, 255}));
    EXPECT_EQ(WriterFloats(out + 28, 2), (std::vector<float>{0, 0}));
    // The copied bytes start at 12 + 12 + 4 + 8 = 36, after the filled channels and before the
    // tangent.
    EXPECT_EQ(std::vector<uint8_t>(out + 36, out + 40), (std::vector<uint8_t>{9, 8, 7, 6}));
    EXPECT_EQ(WriterFloats(out + 40, 4), (std::vector<float>{1, 0, 0, 1}));

    // No flags, no normal or tangent: positions only.
    EXPECT_EQ(TransformVertices(out, m, 1, reinterpret_cast<const uint8_t*>(source), -1, -1, 12, nullptr, 0, 0, 0),
              out + 12);
}

TEST(VertexWriters, MeshVerticesTakeTheOtherChannelsAsOneBlock)
{
    VertexData data;
    VertexChannelsLayout formats = kDefaultVertexChannelsLayout;
    const uint32_t channels =
        (1u << kShaderChannelVertex) | (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0);
    ASSERT_TRUE(data.Resize(3, channels, 0, kDefaultStreamsLayout, formats));
    for (uint32_t v = 0; v < 3; ++v)
    {
        // Relies on the default layout packing position at 0, colour at 12 and texture coordinate
        // at 16 in stream 0.
        uint8_t* vertex = data.GetDataPtr() + v * data.GetStream(0).stride;
        const float position[3] = {float(v), 0, 0};
        std::memcpy(vertex, position, 12);
        // All four colour bytes hold v + 1, so a copied colour tells which vertex it came from.
        std::memset(vertex + 12, int(v + 1), 4);
        const float uv[2] = {0.5f, float(v)};
        std::memcpy(vertex + 16, uv, 8);
    }
    uint8_t out[2 * 24] = {};
    Matrix4x4f m = WriterScaleX(3.0f);
    // Starts at vertex 1, so the two outputs come from source vertices 1 and 2. Colour and texture
    // coordinate have to arrive together as one 12-byte block.
    uint8_t* end = TransformMeshVertices(out, m, GetVertexBufferData(data), 1, 2, channels, 0);
    ASSERT_EQ(end, out + sizeof(out));
    // Vertex 1 has x = 1, scaled to 3; the next output has x = 2, scaled to 6.
    EXPECT_EQ(WriterFloats(out, 1)[0], 3.0f);
    EXPECT_EQ(out[12], 2);
    EXPECT_EQ(WriterFloats(out + 16, 2), (std::vector<float>{0.5f, 1.0f}));
    EXPECT_EQ(WriterFloats(out + 24, 1)[0], 6.0f);
    EXPECT_EQ(out[36], 3);
    // A range past the mesh's vertices writes nothing.
    EXPECT_EQ(TransformMeshVertices(out, m, GetVertexBufferData(data), 2, 2, channels, 0), out);
    data.Deallocate();
}

TEST(VertexWriters, RebasedIndices)
{
    // In the first row the shift is 4 - 0. The joint is the previous index 5 and the first new
    // one, 0 + 4; then come 4, 5, 6, and 6 again because three is odd. The second row has four
    // indices and so no repeat. In the last row 0xFFFF + 1 wraps to 0.
    const struct
    {
        std::vector<uint16_t> source;
        uint32_t firstVertex, written;
        bool stitch;
        std::vector<uint16_t> expected;
    } cases[] = {
        // Two degenerates, three rebased, one repeat for the winding.
        {{0, 1, 2}, 0, 4, true, {5, 4, 4, 5, 6, 6}},
        {{0, 1, 2, 3}, 0, 4, true, {5, 4, 4, 5, 6, 7}},
        // The first strip needs no joint.
        {{0, 1, 2}, 0, 0, true, {0, 1, 2, 2}},
        {{10, 11, 12}, 10, 4, false, {4, 5, 6}},
        // 16-bit arithmetic.
        {{0xFFFF, 0}, 0, 1, false, {0, 1}},
    };
    for (const auto& c : cases)
    {
        std::vector<uint16_t> out(16, 0);
        out[0] = 5; // the previous strip's last index
        // Writing starts at the second element, so destination[-1] is the 5 put there above.
        const uint32_t n = CopyRebasedIndices(out.data() + 1, c.source.data(), 0, uint32_t(c.source.size()),
                                              c.firstVertex, c.written, c.stitch);
        EXPECT_EQ(std::vector<uint16_t>(out.begin() + 1, out.begin() + 1 + n), c.expected);
    }
    // The source byte offset skips leading indices.
    const uint16_t source[4] = {7, 0, 1, 2};
    uint16_t out[4] = {};
    // Two bytes are one index, so reading starts after the 7. With nothing written before and
    // firstVertex 0 the values are not shifted.
    EXPECT_EQ(CopyRebasedIndices(out, source, 2, 3, 0, 0, false), 3u);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[2], 2);
}

TEST(VertexWriters, SpriteVerticesAndIndices)
{
    const SpriteVertex vertices[2] = {{Vector3f(1, 1, 0), {0.25f, 0.75f}}, {Vector3f(0, 1, 0), {1, 0}}};
    const uint16_t indices[3] = {0, 1, 1};
    ColorRGBA32 color;
    color.r = 1;
    color.g = 2;
    color.b = 3;
    color.a = 4;
    const Matrix4x4f m = WriterScaleX(2.0f);
    // Position 12, normal 12, colour 4, texture coordinate 8 and tangent 16 make 52 bytes a
    // vertex.
    uint8_t vertexBytes[2 * 52] = {};
    uint16_t indexOut[3] = {};
    uint8_t* vertexCursor = vertexBytes;
    uint16_t* indexCursor = indexOut;
    // Includes the normal and tangent bits, so the writer takes its scalar loop.
    const uint32_t channels = 0xFF;
    EXPECT_EQ(WriteSpriteVertices(vertexCursor, indexCursor, channels, m, vertices, 2, indices, 3, color, 10), 6u);
    EXPECT_EQ(vertexCursor, vertexBytes + sizeof(vertexBytes));
    EXPECT_EQ(indexCursor, indexOut + 3);
    // The first column has length 2, so both directions are multiplied by 0.5. The normal's z,
    // which the matrix does not stretch, therefore becomes -0.5.
    EXPECT_EQ(WriterFloats(vertexBytes, 6), (std::vector<float>{2, 1, 0, 0, 0, -0.5f}));
    EXPECT_EQ(std::vector<uint8_t>(vertexBytes + 24, vertexBytes + 28), (std::vector<uint8_t>{1, 2, 3, 4}));
    // After the texture coordinate comes the tangent: 1 * 2 * 0.5 = 1, with the constant w of -1.
    EXPECT_EQ(WriterFloats(vertexBytes + 28, 6), (std::vector<float>{0.25f, 0.75f, 1, 0, 0, -1}));
    EXPECT_EQ(std::vector<uint16_t>(indexOut, indexOut + 3), (std::vector<uint16_t>{10, 11, 11}));

    // Without normal and tangent: position, colour, texture coordinate.
    uint8_t small[2 * 24] = {};
    vertexCursor = small;
    indexCursor = indexOut;
    // The mask leaves out normal and tangent, which selects the 24-byte vertex; an index offset of
    // 0 selects the plain copy.
    WriteSpriteVertices(vertexCursor, indexCursor, 1u | (1u << 2) | (1u << 3), m, vertices, 2, indices, 3, color, 0);
    EXPECT_EQ(vertexCursor, small + sizeof(small));
    EXPECT_EQ(WriterFloats(small + 24, 3), (std::vector<float>{0, 1, 0}));
    EXPECT_EQ(std::vector<uint16_t>(indexOut, indexOut + 3), (std::vector<uint16_t>{0, 1, 1}));
}

// Sprites written without normal and tangent (the common case) give each
// position the bits MultiplyPoint3 gives, under matrices whose sums round,
// and write exactly 24 bytes a vertex; a quad's six indices are all moved
// by the offset and nothing past them is written.
TEST(VertexWriters, PlainSpriteVerticesKeepMultiplyPoint3sBitsAndTheirBounds)
{
    // Sizes from 1e-6 to 1e7 make the sums round, so adding the products in another order could
    // change the last bits.
    const SpriteVertex vertices[3] = {{Vector3f(0.1f, -7.3f, 3.3f), {0.125f, 0.5f}},
                                      {Vector3f(1e7f, 1e-3f, -2.5f), {1, 0}},
                                      {Vector3f(-0.7f, 0.3f, 1e-6f), {0.3f, 0.9f}}};
    const uint16_t indices[6] = {0, 2, 1, 1, 2, 0};
    Matrix4x4f rotated;
    rotated.SetIdentity();
    const float angle = 0.7f;
    rotated.Get(0, 0) = std::cos(angle);
    rotated.Get(0, 1) = -std::sin(angle);
    rotated.Get(1, 0) = std::sin(angle);
    rotated.Get(1, 1) = std::cos(angle);
    rotated.SetPosition(Vector3f(0.1f, 1e5f, -3.7f));
    Matrix4x4f skewed;
    // No element comes out as zero, so every product counts. The bottom row is filled as well and
    // must leave no trace in the output.
    for (int i = 0; i < 16; ++i)
        skewed.GetPtr()[i] = 0.37f * float(i) - 1.9f + 1e-4f * float(i * i);
    const Matrix4x4f matrices[] = {rotated, skewed, WriterScaleX(-1.0f)};
    ColorRGBA32 color;
    color.r = 250;
    color.g = 0;
    color.b = 128;
    color.a = 7;
    for (const Matrix4x4f& m : matrices)
    {
        // Eight bytes more than three vertices need. The pattern in them must survive, which shows
        // a store that runs past the last vertex.
        uint8_t bytes[3 * 24 + 8];
        std::memset(bytes, 0xAB, sizeof(bytes));
        // The seventh value is a marker that must stay: the six indices go as a group of four and
        // then two alone.
        uint16_t indexOut[7] = {0, 0, 0, 0, 0, 0, 0xEEEE};
        uint8_t* vertexCursor = bytes;
        uint16_t* indexCursor = indexOut;
        WriteSpriteVertices(vertexCursor, indexCursor, 1u | (1u << 2) | (1u << 3), m, vertices, 3, indices, 6, color,
                            4);
        EXPECT_EQ(vertexCursor, bytes + 3 * 24);
        EXPECT_EQ(indexCursor, indexOut + 6);
        for (int v = 0; v < 3; ++v)
        {
            const Vector3f expected = m.MultiplyPoint3(vertices[v].position);
            // Compares bytes, not floats, so that even 0 and -0 count as different.
            EXPECT_EQ(std::memcmp(bytes + 24 * v, &expected, 12), 0) << "vertex " << v;
            EXPECT_EQ(std::memcmp(bytes + 24 * v + 12, &color, 4), 0) << "vertex " << v;
            EXPECT_EQ(std::memcmp(bytes + 24 * v + 16, vertices[v].uv, 8), 0) << "vertex " << v;
        }
        for (size_t i = 3 * 24; i < sizeof(bytes); ++i)
            EXPECT_EQ(bytes[i], 0xAB) << "byte " << i;
        // Each index plus 4: 0, 2, 1, 1, 2, 0 becomes 4, 6, 5, 5, 6, 4.
        EXPECT_EQ(std::vector<uint16_t>(indexOut, indexOut + 7), (std::vector<uint16_t>{4, 6, 5, 5, 6, 4, 0xEEEE}));
    }
}
