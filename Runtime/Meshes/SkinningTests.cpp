/*
 * Checks CPU skinning against a slow double-precision reference and against results worked out by
 * hand. Random bones, influences and vertices are generated from a fixed seed, packed into a
 * tightly sized stream and run through a record, and the output bytes are read back as floats. The
 * kernels are tested directly first, then the whole deformation with blend shapes, and last the
 * job function. Records only borrow the input and output buffers, so the test's vectors must
 * outlive each run, and a record is freed once, either by the test or by the job.
 */
#include "Runtime/Meshes/Skinning.h"

#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Meshes/MeshBlendShapes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace
{
// Stream 0 as a skinned mesh lays it out: position, then normal, then tangent.
struct SkinTestLayout
{
    // The stride is 12 for positions only, 24 with normals and 40 with both. Without normals the
    // tangent would move up to byte 12.
    bool normals, tangents;
    int Stride() const { return 12 + (normals ? 12 : 0) + (tangents ? 16 : 0); }
    int NormalOffset() const { return 12; }
    int TangentOffset() const { return normals ? 24 : 12; }
};

// Doubles, so the reference adds no float rounding of its own. Generated values are rounded to
// float first, so packing them loses nothing.
struct SkinTestVertex
{
    double p[3], n[3], t[4];
};

// The same vertices carry influences for four, two and one bones, so one data set can drive each
// kind of kernel.
struct SkinTestData
{
    std::vector<Matrix4x4f> bones;
    std::vector<BoneInfluence> skin4;
    std::vector<BoneInfluence2> skin2;
    std::vector<int32_t> skin1;
    std::vector<SkinTestVertex> vertices;
};

// The same seed gives the same data within one build, so a failure can be repeated. boneCount must
// be at least 1, because the bone distribution includes both ends, 0 and boneCount - 1.
SkinTestData MakeSkin(int vertexCount, int boneCount, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_int_distribution<int> bone(0, boneCount - 1);
    SkinTestData s;
    for (int b = 0; b < boneCount; ++b)
    {
        Quaternionf q(unit(random), unit(random), unit(random), unit(random));
        // Four random numbers are not a rotation until they are scaled to unit length.
        q = Normalize(q);
        Matrix4x4f m;
        // The scale of each axis lies between 0.5 and 1.5, so no bone collapses or mirrors the
        // mesh, while the axes still differ.
        m.SetTRS(Vector3f(unit(random) * 3, unit(random) * 3, unit(random) * 3), q,
                 Vector3f(1 + unit(random) * 0.5f, 1 + unit(random) * 0.5f, 1 + unit(random) * 0.5f));
        s.bones.push_back(m);
    }
    for (int v = 0; v < vertexCount; ++v)
    {
        BoneInfluence in4;
        float w[4] = {std::fabs(unit(random)), std::fabs(unit(random)), std::fabs(unit(random)),
                      std::fabs(unit(random))};
        // The extra 0.01 prevents a division by zero and leaves the weights summing to slightly
        // less than 1. With four values of 0.5 the sum is 2.01 and each weight about 0.249, about
        // 0.995 in total, so a kernel that renormalised them would give a different result.
        const float sum = w[0] + w[1] + w[2] + w[3] + 0.01f;
        for (int k = 0; k < 4; ++k)
        {
            in4.weight[k] = w[k] / sum;
            in4.boneIndex[k] = bone(random);
        }
        s.skin4.push_back(in4);
        BoneInfluence2 in2;
        in2.weight[0] = in4.weight[0];
        // Unlike the four-bone weights, these two add up to 1.
        in2.weight[1] = 1.0f - in4.weight[0];
        in2.boneIndex[0] = in4.boneIndex[0];
        in2.boneIndex[1] = in4.boneIndex[1];
        s.skin2.push_back(in2);
        // Takes the third index of the four-bone set; a single bone has no stored weight.
        s.skin1.push_back(in4.boneIndex[2]);
        SkinTestVertex sv;
        for (int k = 0; k < 3; ++k)
        {
            sv.p[k] = float(unit(random) * 2);
            sv.n[k] = float(unit(random));
            sv.t[k] = float(unit(random));
        }
        // The sign alternates from vertex to vertex, so a w taken from a neighbour shows up.
        sv.t[3] = v % 2 ? 1.0 : -1.0;
        s.vertices.push_back(sv);
    }
    return s;
}

// Exactly vertexCount x stride bytes, so a read or write past the end is
// caught by the address sanitizer.
std::vector<uint8_t> PackSkin(const SkinTestData& s, const SkinTestLayout& layout)
{
    const int stride = layout.Stride();
    std::vector<uint8_t> bytes(s.vertices.size() * size_t(stride));
    for (size_t v = 0; v < s.vertices.size(); ++v)
    {
        // Ten floats is the largest vertex: three for position, three for normal and four for
        // tangent.
        float f[10];
        int n = 0;
        for (int k = 0; k < 3; ++k)
            f[n++] = float(s.vertices[v].p[k]);
        if (layout.normals)
            for (int k = 0; k < 3; ++k)
                f[n++] = float(s.vertices[v].n[k]);
        if (layout.tangents)
            for (int k = 0; k < 4; ++k)
                f[n++] = float(s.vertices[v].t[k]);
        // n has counted the floats of this layout, so n x 4 equals the stride: 3 floats give 12
        // bytes, 10 give 40.
        std::memcpy(bytes.data() + v * size_t(stride), f, size_t(n) * 4);
    }
    return bytes;
}

// The double-precision reference: the blended matrix applied to each attribute.
void SkinReference(const SkinTestData& s, int bones, size_t v, double out[10])
{
    // Starts at zero because add accumulates one weighted bone matrix at a time. The weights go in
    // unchanged, with no normalisation.
    double m[16] = {};
    auto add = [&](int bone, double w)
    {
        for (int i = 0; i < 16; ++i)
            m[i] += w * double(s.bones[size_t(bone)][i]);
    };
    if (bones == 1)
        add(s.skin1[v], 1.0);
    else if (bones == 2)
        for (int k = 0; k < 2; ++k)
            add(s.skin2[v].boneIndex[k], s.skin2[v].weight[k]);
    else
        for (int k = 0; k < 4; ++k)
            add(s.skin4[v].boneIndex[k], s.skin4[v].weight[k]);
    const SkinTestVertex& x = s.vertices[v];
    for (int r = 0; r < 3; ++r)
    {
        // The matrix is column-major, so row r of column c is m[4 * c + r]. Positions also get the
        // translation in m[12 + r]; normals and tangents are directions and go without it.
        out[r] = m[r] * x.p[0] + m[4 + r] * x.p[1] + m[8 + r] * x.p[2] + m[12 + r];
        out[3 + r] = m[r] * x.n[0] + m[4 + r] * x.n[1] + m[8 + r] * x.n[2];
        out[6 + r] = m[r] * x.t[0] + m[4 + r] * x.t[1] + m[8 + r] * x.t[2];
    }
    // The tangent's w is a sign, not a coordinate, so it passes through unchanged.
    out[9] = x.t[3];
}

// Copies the matrices into the record's own block but only points at the influences, in and out,
// so those must stay alive until the record has run. The caller owns the record, unless
// deleteWhenDone hands it to the job.
SkinMeshInfo* MakeSkinRecord(const SkinTestData& s, int bones, const SkinTestLayout& layout, const void* in, void* out)
{
    SkinMeshInfo* info = AllocateSkinMeshInfo(int(s.bones.size()), 0);
    std::memcpy(info->boneMatrices, s.bones.data(), s.bones.size() * sizeof(Matrix4x4f));
    info->boneCount = int(s.bones.size());
    info->bonesPerVertex = bones;
    // The pointer is untyped, so the array chosen must match bonesPerVertex, or the kernel would
    // read the wrong element size. The casts give the branches a common type.
    info->influences = bones == 4   ? static_cast<const void*>(s.skin4.data())
                       : bones == 2 ? static_cast<const void*>(s.skin2.data())
                                    : static_cast<const void*>(s.skin1.data());
    info->inVertices = in;
    info->outVertices = out;
    info->inStride = info->outStride = layout.Stride();
    info->normalOffset = layout.NormalOffset();
    info->tangentOffset = layout.TangentOffset();
    info->skinNormals = layout.normals;
    info->skinTangents = layout.tangents;
    info->vertexCount = int(s.vertices.size());
    return info;
}

float ReadSkinFloat(const std::vector<uint8_t>& bytes, size_t offset)
{
    float f;
    // A byte copy reads the float without relying on the alignment or type of the buffer.
    std::memcpy(&f, bytes.data() + offset, 4);
    return f;
}
} // namespace

// Three bone counts by three layouts select the nine kernels, and each runs on 1, 2 and 37
// vertices to cover very short meshes and an odd length.
TEST(SkinningTest, TheNineKernelsMatchTheDoubleReference)
{
    const SkinTestLayout layouts[] = {{false, false}, {true, false}, {true, true}};
    for (int vertexCount : {1, 2, 37})
        for (int bones : {1, 2, 4})
            for (const SkinTestLayout& layout : layouts)
            {
                SCOPED_TRACE(testing::Message()
                             << vertexCount << " vertices, " << bones << " bones, stride " << layout.Stride());
                // The seed differs for each pair of vertex and bone counts, for example 37 x 31 +
                // 4 = 1151, while the three layouts of a pair share the same data.
                const SkinTestData s = MakeSkin(vertexCount, 5, unsigned(vertexCount * 31 + bones));
                const std::vector<uint8_t> in = PackSkin(s, layout);
                // A float made of 0xCD bytes is about -4.3e8, so an attribute the kernel failed to
                // write misses the tolerance by far.
                std::vector<uint8_t> out(in.size(), 0xCD);
                SkinMeshInfo* info = MakeSkinRecord(s, bones, layout, in.data(), out.data());
                SkinVertices(*info);
                FreeSkinMeshInfo(info);
                const size_t stride = size_t(layout.Stride());
                for (size_t v = 0; v < size_t(vertexCount); ++v)
                {
                    double expected[10];
                    SkinReference(s, bones, v, expected);
                    for (int k = 0; k < 3; ++k)
                        EXPECT_NEAR(ReadSkinFloat(out, v * stride + 4 * k), expected[k], 1e-5) << "position " << v;
                    if (layout.normals)
                    {
                        for (int k = 0; k < 3; ++k)
                            EXPECT_NEAR(ReadSkinFloat(out, v * stride + 12 + 4 * k), expected[3 + k], 1e-5)
                                << "normal " << v;
                    }
                    if (layout.tangents)
                    {
                        for (int k = 0; k < 3; ++k)
                            EXPECT_NEAR(ReadSkinFloat(out, v * stride + 24 + 4 * k), expected[6 + k], 1e-5)
                                << "tangent " << v;
                        // Compared exactly, since w is carried over and not computed.
                        EXPECT_EQ(ReadSkinFloat(out, v * stride + 36), float(expected[9])) << "tangent w " << v;
                    }
                }
            }
}

TEST(SkinningTest, APureTranslationMovesPositionsAndLeavesNormalsAndTangents)
{
    SkinTestData s = MakeSkin(9, 1, 7);
    // The only bone becomes a plain translation, and its identity 3x3 part must give directions
    // back unchanged.
    s.bones[0].SetTranslate(Vector3f(1.5f, -2.0f, 0.25f));
    const SkinTestLayout layout{true, true};
    const std::vector<uint8_t> in = PackSkin(s, layout);
    std::vector<uint8_t> out(in.size());
    SkinMeshInfo* info = MakeSkinRecord(s, 1, layout, in.data(), out.data());
    SkinVertices(*info);
    FreeSkinMeshInfo(info);
    for (size_t v = 0; v < s.vertices.size(); ++v)
    {
        const size_t base = v * 40;
        EXPECT_FLOAT_EQ(ReadSkinFloat(out, base), float(s.vertices[v].p[0]) + 1.5f);
        EXPECT_FLOAT_EQ(ReadSkinFloat(out, base + 4), float(s.vertices[v].p[1]) - 2.0f);
        EXPECT_FLOAT_EQ(ReadSkinFloat(out, base + 8), float(s.vertices[v].p[2]) + 0.25f);
        // The 28 bytes after the position are the normal (12) and the tangent (16), and they must
        // match bit for bit.
        EXPECT_EQ(0, std::memcmp(out.data() + base + 12, in.data() + base + 12, 28)) << v;
    }
}

TEST(SkinningTest, BlendSkinMatrixBlendsAllFourColumnsWithTheStoredWeights)
{
    const SkinTestData s = MakeSkin(1, 4, 3);
    BoneInfluence in = s.skin4[0];
    // This pushes the total well above 1, so dividing by the sum would change the result. The loop
    // below also compares the bottom row, which a position-only test would not reach.
    in.weight[0] = 2.0f; // not renormalised
    Matrix4x4f blended;
    BlendSkinMatrix(blended, 4, s.bones.data(), &in);
    for (int i = 0; i < 16; ++i)
    {
        double expected = 0;
        for (int k = 0; k < 4; ++k)
            expected += double(in.weight[k]) * s.bones[size_t(in.boneIndex[k])][i];
        EXPECT_NEAR(blended[i], expected, 1e-5) << i;
    }
    // With one bone there is no weight to apply, so the result must be an exact copy of bone 2.
    const int32_t index = 2;
    BlendSkinMatrix(blended, 1, s.bones.data(), &index);
    EXPECT_EQ(0, std::memcmp(&blended, &s.bones[2], sizeof(Matrix4x4f)));
}

namespace
{
// Three vertices, positions only; one channel "grow" with frames at the
// given full weights, frame f moving vertex 1 by (f + 1, 0, 0).
struct SkinShapeCase
{
    std::vector<float> fullWeights;
    float weight;
    float expectedX; // vertex 1's x after the shapes (it starts at 0)
};

// Runs one channel through the whole deformation and returns vertex 1's x. A frame's movement is
// split evenly over recordsPerFrame entries for that same vertex, so the deltas must add up: seven
// entries of 1/7 move it by 1, give or take rounding.
float ApplyOneChannel(const SkinShapeCase& c, int recordsPerFrame = 1)
{
    BlendShapeData shapes;
    for (size_t f = 0; f < c.fullWeights.size(); ++f)
    {
        MeshBlendShape frame;
        // Taken before the entries are pushed, so the frames occupy consecutive ranges: with seven
        // records each, the second frame starts at 7.
        frame.firstVertex = uint32_t(shapes.vertices.size());
        frame.vertexCount = uint32_t(recordsPerFrame);
        for (int r = 0; r < recordsPerFrame; ++r)
        {
            BlendShapeVertex entry;
            entry.index = 1;
            entry.vertex = Vector3f(float(f + 1) / float(recordsPerFrame), 0, 0);
            shapes.vertices.push_back(entry);
        }
        shapes.shapes.push_back(frame);
        shapes.fullWeights.push_back(c.fullWeights[f]);
    }
    MeshBlendShapeChannel channel;
    InitBlendShapeChannel("grow", 0, int(c.fullWeights.size()), channel);
    shapes.channels.push_back(channel);

    const float positions[9] = {};
    float out[9];
    // No bones and one shape: the block has room for a weight but no matrix, so only the blend
    // shapes can move anything.
    SkinMeshInfo* info = AllocateSkinMeshInfo(0, 1);
    info->blendShapeWeights[0] = c.weight;
    info->blendShapeCount = 1;
    info->blendShapes = &shapes;
    info->inVertices = positions;
    info->outVertices = out;
    info->inStride = info->outStride = 12;
    info->vertexCount = 3;
    DeformSkinnedMesh(*info);
    FreeSkinMeshInfo(info);
    // Vertices 0 and 2 have no deltas. The output starts uninitialised, so these checks also
    // require that unmoved vertices are copied across.
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[6], 0.0f);
    return out[3];
}
} // namespace

// A weight between two frames mixes them by its distance from each. For full weights 10, 20 and
// 40, weight 30 lies halfway between the last two, so frames 2 and 3 each count half: 0.5 x 2 +
// 0.5 x 3 = 2.5. Below the first frame only that frame is scaled: 25 of 50 gives 0.5 x 1. Above
// the last, the movement stops growing.
TEST(SkinningTest, BlendShapeFramesApplyByTheirFullWeights)
{
    // Frames 50 and 100 move by 1 and 2.
    const SkinShapeCase cases[] = {
        {{50, 100}, 25, 0.5f},       // the first frame at 0.5
        {{50, 100}, 75, 1.5f},       // each frame at 0.5
        {{50, 100}, 150, 2.0f},      // the second frame fully
        {{50, 100}, 50, 1.0f},       // exactly the first
        {{50, 100}, 0.00005f, 0.0f}, // at or below 0.0001: nothing
        {{100}, 60, 0.6f},           // one frame
        {{100}, 250, 1.0f},          // a frame weight above 1 counts as 1
        {{10, 20, 40}, 30, 2.5f},    // between the second and the third
    };
    for (const SkinShapeCase& c : cases)
    {
        SCOPED_TRACE(c.weight);
        EXPECT_NEAR(ApplyOneChannel(c), c.expectedX, 1e-6);
        // Frames of several records take the four-at-a-time loop and the rest.
        EXPECT_NEAR(ApplyOneChannel(c, 7), c.expectedX, 1e-5);
    }
}

TEST(SkinningTest, BlendShapesComeBeforeTheBonesAndLeaveTheSourceAlone)
{
    SkinTestData s = MakeSkin(4, 2, 11);
    const SkinTestLayout layout{true, false};
    const std::vector<uint8_t> in = PackSkin(s, layout);
    // A second copy to compare with afterwards, as the record reaches the source only through a
    // raw pointer.
    const std::vector<uint8_t> original = in;
    std::vector<uint8_t> out(in.size());

    BlendShapeData shapes;
    BlendShapeVertex entry;
    // The last of the four vertices; the other three must come out as if there were no shape.
    entry.index = 3;
    entry.vertex = Vector3f(0.5f, 0.25f, -1.0f);
    entry.normal = Vector3f(0.1f, 0.0f, 0.0f);
    shapes.vertices.push_back(entry);
    MeshBlendShape frame;
    frame.vertexCount = 1;
    // The normal delta is expected to count as well as the position delta.
    frame.hasNormals = true;
    shapes.shapes.push_back(frame);
    shapes.fullWeights.push_back(100.0f);
    MeshBlendShapeChannel channel;
    InitBlendShapeChannel("c", 0, 1, channel);
    shapes.channels.push_back(channel);

    SkinMeshInfo* base = MakeSkinRecord(s, 4, layout, in.data(), out.data());
    // The base record was allocated with no room for weights, so a second one is needed that holds
    // both the bones and one weight.
    SkinMeshInfo* info = AllocateSkinMeshInfo(base->boneCount, 1);
    // The struct assignment below overwrites both pointers with those of the base record. They are
    // saved here and put back after it; otherwise this record would point into the base block once
    // that is freed.
    float* weights = info->blendShapeWeights;
    Matrix4x4f* matrices = info->boneMatrices;
    *info = *base;
    info->boneMatrices = matrices;
    info->blendShapeWeights = weights;
    std::memcpy(matrices, base->boneMatrices, sizeof(Matrix4x4f) * size_t(base->boneCount));
    // Comes after the matrices have been copied out, because they live in the base record's block.
    FreeSkinMeshInfo(base);
    // Half of the full weight 100, so the deltas are applied at 0.5.
    info->blendShapeWeights[0] = 50.0f;
    info->blendShapeCount = 1;
    info->blendShapes = &shapes;
    DeformSkinnedMesh(*info);
    // The shapes must not leave the record pointing at a temporary copy of the vertices.
    EXPECT_EQ(info->inVertices, in.data());
    FreeSkinMeshInfo(info);
    EXPECT_EQ(in, original);

    // The reference vertex is moved by half the deltas before it is skinned, so the bones rotate
    // and scale the shape movement too. Adding the deltas after the bones would give other
    // numbers.
    for (int k = 0; k < 3; ++k)
    {
        // Steps from x to y and z, which sit next to each other in the vector.
        s.vertices[3].p[k] += 0.5 * double((&entry.vertex.x)[k]);
        s.vertices[3].n[k] += 0.5 * double((&entry.normal.x)[k]);
    }
    for (size_t v = 0; v < 4; ++v)
    {
        double expected[10];
        SkinReference(s, 4, v, expected);
        for (int k = 0; k < 6; ++k)
            EXPECT_NEAR(ReadSkinFloat(out, v * 24 + 4 * size_t(k)), expected[k], 1e-5) << v << " " << k;
    }
}

TEST(SkinningTest, WithoutBonesOrShapesTheSourceIsCopiedAndTheClothScaleAppliesToPositionsOnly)
{
    const SkinTestData s = MakeSkin(5, 1, 5);
    const SkinTestLayout layout{true, false};
    const std::vector<uint8_t> in = PackSkin(s, layout);
    std::vector<uint8_t> out(in.size());
    // With both counts zero the block still reserves one matrix, for the cloth scale.
    SkinMeshInfo* info = AllocateSkinMeshInfo(0, 0);
    ASSERT_NE(info->boneMatrices, nullptr);
    info->inVertices = in.data();
    info->outVertices = out.data();
    info->inStride = info->outStride = 24;
    info->vertexCount = 5;
    // Keeps the address of the reserved matrix while the record's pointer is null, which is how
    // the first run is told that there is no scale.
    Matrix4x4f* scale = info->boneMatrices;
    info->boneMatrices = nullptr;
    DeformSkinnedMesh(*info);
    EXPECT_EQ(out, in);

    // The matrix is uninitialised until now, so it must be set before the record points at it
    // again.
    scale->SetScale(Vector3f(2, 3, 4));
    info->boneMatrices = scale;
    DeformSkinnedMesh(*info);
    FreeSkinMeshInfo(info);
    for (size_t v = 0; v < 5; ++v)
    {
        EXPECT_FLOAT_EQ(ReadSkinFloat(out, v * 24), 2 * ReadSkinFloat(in, v * 24));
        EXPECT_FLOAT_EQ(ReadSkinFloat(out, v * 24 + 4), 3 * ReadSkinFloat(in, v * 24 + 4));
        EXPECT_FLOAT_EQ(ReadSkinFloat(out, v * 24 + 8), 4 * ReadSkinFloat(in, v * 24 + 8));
        // skinNormals was never set, so the normals must be plain copies even though the matrix
        // scales the three axes differently.
        EXPECT_EQ(0, std::memcmp(out.data() + v * 24 + 12, in.data() + v * 24 + 12, 12));
    }
}

TEST(SkinningTest, TheJobFunctionWritesWhereTheRunnerMappedAndFreesWhenAsked)
{
    const SkinTestData s = MakeSkin(3, 2, 9);
    const SkinTestLayout layout{false, false};
    const std::vector<uint8_t> in = PackSkin(s, layout);
    std::vector<uint8_t> mapped(in.size());
    // The output pointer is left null, so the job can only succeed by taking the mapped address.
    SkinMeshInfo* info = MakeSkinRecord(s, 2, layout, in.data(), nullptr);
    info->mappedVertices = mapped.data();
    info->deleteWhenDone = true;
    // The record no longer exists after this call, so the checks below use only the mapped bytes
    // and the test's own data.
    SkinMeshJobFunc(info); // frees the record (the leak check sees a miss)
    double expected[10];
    SkinReference(s, 2, 2, expected);
    // Byte 24 is the x of vertex 2, the last one, at 12 bytes a vertex.
    EXPECT_NEAR(ReadSkinFloat(mapped, 24), expected[0], 1e-5);
}
