/*
 * Checks blend shape lookup, packing and expansion on small hand-built data. Packing appends the
 * moving vertices of a frame to an entry array that frames share, and fills in a MeshBlendShape
 * with the range and flags that expansion later uses to rebuild dense delta arrays. The cases lean
 * on the edges: duplicate names, deltas just above zero, null arrays, and entries or ranges that
 * do not fit.
 */
#include "Runtime/Core/Utilities/CRC32.h"
#include "Runtime/Meshes/MeshBlendShapes.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// A channel's frame index is its position in the list, with one frame each, so three names give
// frames 0, 1 and 2.
BlendShapeData MakeChannels(std::initializer_list<const char*> names)
{
    BlendShapeData data;
    int frame = 0;
    for (const char* name : names)
    {
        MeshBlendShapeChannel channel;
        InitBlendShapeChannel(name, frame++, 1, channel);
        data.channels.push_back(channel);
    }
    return data;
}
} // namespace

TEST(MeshBlendShapesTest, ChannelsAreFoundByExactNameOrHash)
{
    const BlendShapeData data = MakeChannels({"Smile", "Blink", "Smile"});
    EXPECT_EQ(data.channels[1].nameHash, ComputeStringCRC32("Blink"));
    EXPECT_EQ(data.channels[1].frameIndex, 1);
    EXPECT_EQ(data.channels[1].frameCount, 1);

    struct Case
    {
        const char* name;
        int expected;
    };
    // "Smile" is stored at 0 and 2, and the first match must win. "smile" and "Smil" rule out
    // case-insensitive and prefix matches.
    const Case cases[] = {{"Smile", 0}, {"Blink", 1}, {"smile", -1}, {"Smil", -1}, {"", -1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GetBlendShapeChannelIndex(data, c.name), c.expected);
        EXPECT_EQ(GetBlendShapeChannelIndexByHash(data, ComputeStringCRC32(c.name)), c.expected);
    }

    EXPECT_STREQ(GetBlendShapeChannelName(data, 1), "Blink");
    // Indices -1 and 3 lie just outside the three channels. The result must be an empty string,
    // since a null pointer would fail this comparison.
    EXPECT_STREQ(GetBlendShapeChannelName(data, -1), "");
    EXPECT_STREQ(GetBlendShapeChannelName(data, 3), "");
    EXPECT_STREQ(GetBlendShapeChannelName(BlendShapeData(), 0), "");
}

TEST(MeshBlendShapesTest, AFrameKeepsOnlyTheVerticesThatMove)
{
    const uint32_t count = 4;
    // These deltas are not exactly zero, so the quiet frame shows that tiny movement is dropped
    // too.
    std::vector<Vector3f> vertices(count, Vector3f(0.000005f, 0.0f, 0.0f));
    std::vector<Vector3f> normals(count, Vector3f::zero);
    std::vector<Vector3f> tangents(count, Vector3f(0.0f, 0.000001f, 0.0f));

    dynamic_array<BlendShapeVertex> entries;
    MeshBlendShape quiet;
    AppendBlendShapeFrameVertices(vertices.data(), normals.data(), tangents.data(), entries, quiet, count);
    EXPECT_EQ(quiet.vertexCount, 0u);
    EXPECT_FALSE(quiet.hasNormals);
    EXPECT_FALSE(quiet.hasTangents);

    // One normal is enough to keep vertex 2, though its position delta is still tiny.
    normals[2] = Vector3f(0.0f, 0.0f, 0.5f);
    MeshBlendShape oneNormal;
    AppendBlendShapeFrameVertices(vertices.data(), normals.data(), tangents.data(), entries, oneNormal, count);
    EXPECT_TRUE(oneNormal.hasNormals);
    EXPECT_FALSE(oneNormal.hasTangents);
    ASSERT_EQ(oneNormal.vertexCount, 1u);
    const BlendShapeVertex& entry = entries[oneNormal.firstVertex];
    EXPECT_EQ(entry.index, 2u);
    EXPECT_EQ(entry.normal, normals[2]);
    EXPECT_LT(Magnitude(entry.tangent), kBlendShapeDeltaEpsilon);

    // A second frame follows the first in the shared array.
    vertices[0] = Vector3f(1.0f, 0.0f, 0.0f);
    // Vertex 0 now moves, and vertex 2 no longer counts because its normal is not passed. The
    // range starts at 1, as the previous frame's entry occupies 0.
    MeshBlendShape positionsOnly;
    AppendBlendShapeFrameVertices(vertices.data(), nullptr, nullptr, entries, positionsOnly, count);
    EXPECT_EQ(positionsOnly.firstVertex, 1u);
    EXPECT_EQ(positionsOnly.vertexCount, 1u);
    EXPECT_FALSE(positionsOnly.hasNormals);
    EXPECT_EQ(entries[1].normal, Vector3f::zero);
}

TEST(MeshBlendShapesTest, ExpandingAFrameRoundTripsAndZeroesTheRest)
{
    const uint32_t count = 5;
    std::vector<Vector3f> vertices(count, Vector3f::zero), normals(count, Vector3f::zero),
        tangents(count, Vector3f::zero);
    // Vertex 1 has a position delta and vertex 3 just a normal and a tangent, so vertices 0, 2 and
    // 4 can come back as zero only if expansion clears them.
    vertices[1] = Vector3f(1, 2, 3);
    normals[3] = Vector3f(0, 1, 0);
    tangents[3] = Vector3f(1, 0, 0);

    BlendShapeData data;
    MeshBlendShape frame;
    AppendBlendShapeFrameVertices(vertices.data(), normals.data(), tangents.data(), data.vertices, frame, count);
    data.shapes.push_back(frame);

    // The filler of nines exposes any element that expansion fails to write.
    std::vector<Vector3f> outV(count, Vector3f(9, 9, 9)), outN(count, Vector3f(9, 9, 9)),
        outT(count, Vector3f(9, 9, 9));
    GetBlendShapeFrameDeltas(outV.data(), outN.data(), outT.data(), data, frame, count);
    EXPECT_EQ(outV, vertices);
    EXPECT_EQ(outN, normals);
    EXPECT_EQ(outT, tangents);

    // Without normals in the frame the normal array stays zero; null arrays
    // are not touched.
    MeshBlendShape noNormals = frame;
    // The entry for vertex 3 still holds its normal, so a zero result proves that the flag decides
    // and that the previous call's output is cleared.
    noNormals.hasNormals = false;
    GetBlendShapeFrameDeltas(outV.data(), outN.data(), nullptr, data, noNormals, count);
    EXPECT_EQ(outN, std::vector<Vector3f>(count, Vector3f::zero));
}

TEST(MeshBlendShapesTest, StoredEntriesOutsideTheMeshAreSkipped)
{
    BlendShapeData data;
    BlendShapeVertex inside;
    inside.vertex = Vector3f(1, 0, 0);
    inside.index = 1;
    BlendShapeVertex outside = inside;
    // Index 7 has no place in a three-vertex output and must not be written.
    outside.index = 7;
    data.vertices.push_back(inside);
    data.vertices.push_back(outside);

    MeshBlendShape frame;
    frame.vertexCount = 2;
    std::vector<Vector3f> out(3);
    GetBlendShapeFrameDeltas(out.data(), nullptr, nullptr, data, frame, 3);
    EXPECT_EQ(out[1], inside.vertex);

    // A range past the stored entries reads as an empty frame.
    frame.firstVertex = 1;
    // Entries 1 to 5 are requested where two are stored. out[1] was set by the previous call, so
    // zeros also show that the output is cleared.
    frame.vertexCount = 5;
    GetBlendShapeFrameDeltas(out.data(), nullptr, nullptr, data, frame, 3);
    EXPECT_EQ(out, std::vector<Vector3f>(3, Vector3f::zero));
}
