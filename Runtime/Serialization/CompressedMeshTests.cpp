/*
 * Checks that a mesh survives Compress and Decompress within the precision of its bit sizes, and
 * that a damaged record is refused without a trace in the mesh. The helpers at the top build
 * random but repeatable meshes, take snapshots for comparison and turn bit sizes into error
 * bounds. Some tests start from a compressed mesh, while others pack the vectors of a record by
 * hand to reach forms that Compress does not write. The last test sends a record through its
 * stored form and compares the two decoded meshes.
 */
#include "Runtime/Serialization/CompressedMesh.h"

#include "Runtime/Objects/ObjectBytesForTests.h"
#include "Runtime/Serialization/Transfer/TypeTree.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace
{
// Eight bits: position, normal, tangent, colour and the four texture coordinate channels.
constexpr uint32_t kAllChannels = 0xFF;
// Each dimension from 1 to 4 occurs once and not in order, so a channel read at the wrong offset
// or with the wrong dimension shows up.
const int kUvDimensions[4] = {2, 3, 1, 4};

// The channel is looked up on every call, so the pointer is right even after a resize. Pointers
// kept from before a resize must not be used.
float* Floats(MeshVertexStore& mesh, int channel, uint32_t vertex)
{
    const StridedVertexChannel c = mesh.GetChannel(channel);
    return reinterpret_cast<float*>(c.data + size_t(vertex) * c.stride);
}
uint8_t* Bytes(MeshVertexStore& mesh, int channel, uint32_t vertex)
{
    const StridedVertexChannel c = mesh.GetChannel(channel);
    return c.data + size_t(vertex) * c.stride;
}

void RandomDirection(std::mt19937& random, float* out)
{
    // |z| at least 0.3, where rebuilding z from x and y is well conditioned.
    std::normal_distribution<float> gauss;
    // Draws again until the direction fits. The length is tested before the division, so a vector
    // near zero is dropped without dividing by it.
    for (;;)
    {
        float v[3] = {gauss(random), gauss(random), gauss(random)};
        const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        if (length < 1e-3f || std::fabs(v[2] / length) < 0.3f)
            continue;
        for (int i = 0; i < 3; ++i)
            out[i] = v[i] / length;
        return;
    }
}

// A mesh with every channel (texture coordinates of dimensions 2, 3, 1, 4),
// indices and skin.
void BuildFullMesh(SimpleMeshVertexStore& mesh, uint32_t n, uint32_t seed)
{
    // The seed decides everything below, so a failure can be repeated. The order of the draws is
    // part of that: an extra draw changes all the values after it.
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> position(-10.0f, 25.0f);
    // The span of 4 is deliberate: the round-trip test expects it to cost two extra bits per
    // coordinate.
    std::uniform_real_distribution<float> uv(-1.0f, 3.0f);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    VertexChannelsLayout layout = VertexChannelsLayout::Default();
    for (int c = 0; c < 4; ++c)
        layout.channels[kShaderChannelTexCoord0 + c].dimension = uint8_t(kUvDimensions[c]);
    mesh.ResizeVertices(n, kAllChannels, kAllChannels, layout);
    for (uint32_t v = 0; v < n; ++v)
    {
        for (int i = 0; i < 3; ++i)
            Floats(mesh, kShaderChannelVertex, v)[i] = position(random);
        RandomDirection(random, Floats(mesh, kShaderChannelNormal, v));
        RandomDirection(random, Floats(mesh, kShaderChannelTangent, v));
        // Odd vertices get +1 and even ones -1, so both values of the stored w sign are exercised.
        Floats(mesh, kShaderChannelTangent, v)[3] = (v & 1) ? 1.0f : -1.0f;
        for (int i = 0; i < 4; ++i)
            Bytes(mesh, kShaderChannelColor, v)[i] = uint8_t(byte(random));
        for (int c = 0; c < 4; ++c)
            for (int i = 0; i < kUvDimensions[c]; ++i)
                Floats(mesh, kShaderChannelTexCoord0 + c, v)[i] = uv(random);
    }
    dynamic_array<uint8_t>& indices = mesh.GetIndexBuffer();
    indices.resize_uninitialized(size_t(n) * 6);
    for (size_t i = 0; i < indices.size() / 2; ++i)
    {
        // Taken modulo n so that the indices refer to vertices of this mesh; n must not be 0.
        const uint16_t index = uint16_t(random() % n);
        std::memcpy(indices.data() + 2 * i, &index, 2);
    }
    dynamic_array<BoneWeights4>& skin = mesh.GetSkin();
    skin.resize_initialized(n, BoneWeights4{});
    for (uint32_t v = 0; v < n; ++v)
    {
        // Vertices cycle through one, two, three and four influences, so each way of closing a
        // vertex in the skin packing is reached.
        const int used = 1 + int(v % 4);
        float sum = 0.0f;
        for (int s = 0; s < used; ++s)
        {
            // The added 0.01 keeps a used weight above zero, so the number of influences is really
            // the one chosen and the sum below is never 0.
            skin[v].weight[s] = unit(random) + 0.01f;
            sum += skin[v].weight[s];
        }
        for (int s = 0; s < 4; ++s)
        {
            skin[v].weight[s] /= sum;
            skin[v].boneIndex[s] = s < used ? int32_t(random() % 60) : 0;
        }
    }
}

// What a mesh holds, to show that a refused record changed nothing.
struct MeshSnapshot
{
    uint32_t vertexCount, channels;
    std::vector<uint8_t> stream, indices;
    std::vector<BoneWeights4> skin;

    explicit MeshSnapshot(SimpleMeshVertexStore& mesh)
        : vertexCount(mesh.GetVertexCount()), channels(mesh.GetAvailableChannels()),
          stream(mesh.GetVertexStream().begin(), mesh.GetVertexStream().end()),
          indices(mesh.GetIndexBuffer().begin(), mesh.GetIndexBuffer().end()),
          skin(mesh.GetSkin().begin(), mesh.GetSkin().end())
    {
    }
    // The skin sizes are compared before the memcmp, so it cannot read past the shorter vector.
    // One entry is 32 bytes: four float weights and four 32-bit bone indices. The comparison is by
    // bits, so even a change from 0 to -0 would count.
    bool operator==(const MeshSnapshot& o) const
    {
        return vertexCount == o.vertexCount && channels == o.channels && stream == o.stream && indices == o.indices &&
               skin.size() == o.skin.size() && std::memcmp(skin.data(), o.skin.data(), skin.size() * 32) == 0;
    }
};

// The distance between neighbouring values when a range is spread over 2^bits - 1 steps. A range
// of 2 at 8 bits gives 2/255, about 0.0078. Rounding to the nearest value is off by at most half
// of this.
double Step(float range, int bits)
{
    return double(range) / (std::ldexp(1.0, bits) - 1.0);
}

// The parameter is the compression level.
class CompressedMeshRoundTrip : public ::testing::TestWithParam<int>
{
};

// Each channel gets a tolerance derived from its own bit size, so the same test holds at every
// level, and the indices must match exactly.
TEST_P(CompressedMeshRoundTrip, EveryChannelAndTheSkinComeBackWithinTheBitSizes)
{
    const int level = GetParam();
    const MeshCompressionSettings bits = GetMeshCompressionSettings(level);
    const uint32_t n = 301;
    SimpleMeshVertexStore source;
    BuildFullMesh(source, n, 1000 + uint32_t(level));
    CompressedMesh record;
    record.Compress(source, level);
    // The fields are 5, 6, 4 and 7 from channel 0 upwards, 0x7465 in all, matching dimensions 2,
    // 3, 1 and 4.
    EXPECT_EQ(record.m_UVInfo, uint32_t((1 | 4) | ((2 | 4) << 4) | ((0 | 4) << 8) | ((3 | 4) << 12)));

    SimpleMeshVertexStore back;
    ASSERT_TRUE(record.Decompress(back));
    ASSERT_EQ(back.GetVertexCount(), n);
    EXPECT_EQ(back.GetAvailableChannels(), kAllChannels);
    // Byte colours lie within 0 to 1, so the channel must come back in the 8-bit format and not as
    // floats.
    EXPECT_EQ(back.GetLayout().channels[kShaderChannelColor].format, kChannelFormatColor);
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(back.GetLayout().channels[kShaderChannelTexCoord0 + c].dimension, kUvDimensions[c]);
    EXPECT_EQ(std::vector<uint8_t>(back.GetIndexBuffer().begin(), back.GetIndexBuffer().end()),
              std::vector<uint8_t>(source.GetIndexBuffer().begin(), source.GetIndexBuffer().end()));

    // Half a step is the rounding error; the extra hundredth and the small constant allow for
    // float arithmetic.
    const double positionTolerance = Step(record.m_Vertices.m_Range, bits.vertexBits) * 0.51 + 1e-5;
    // x and y are off by up to half a step each, but z is rebuilt from them, and its error grows
    // by about (|x| + |y|) / |z|. With |z| at least 0.3 that factor stays below about 4.5, so the
    // error is near 2.25 steps at worst and 3 steps cover it.
    const double normalTolerance = Step(2.0f, bits.normalBits) * 3.0;
    // Uses the bit size found in the record, because the packing widened it beyond the setting for
    // the level.
    const double uvTolerance = Step(record.m_UV.m_Range, record.m_UV.m_BitSize) * 0.51 + 1e-6;
    // Half a step expressed in 255ths, plus one for the conversion back to whole bytes.
    const double colorTolerance = Step(1.0f, bits.colorBits) * 0.5 * 255.0 + 1.0;
    EXPECT_EQ(record.m_UV.m_BitSize, bits.uvBits + 2) << "a range of 4 adds 2 bits";
    for (uint32_t v = 0; v < n; ++v)
    {
        for (int i = 0; i < 3; ++i)
            ASSERT_NEAR(Floats(back, kShaderChannelVertex, v)[i], Floats(source, kShaderChannelVertex, v)[i],
                        positionTolerance);
        for (int channel : {int(kShaderChannelNormal), int(kShaderChannelTangent)})
        {
            const float* a = Floats(source, channel, v);
            const float* b = Floats(back, channel, v);
            for (int i = 0; i < 3; ++i)
                ASSERT_NEAR(b[i], a[i], normalTolerance) << channel << " vertex " << v;
            // The length is checked more tightly than the components: z is computed from x and y,
            // so the result is a unit vector however coarse those are.
            EXPECT_NEAR(b[0] * b[0] + b[1] * b[1] + b[2] * b[2], 1.0f, 1e-5);
        }
        EXPECT_EQ(Floats(back, kShaderChannelTangent, v)[3], Floats(source, kShaderChannelTangent, v)[3]);
        for (int i = 0; i < 4; ++i)
            ASSERT_NEAR(Bytes(back, kShaderChannelColor, v)[i], Bytes(source, kShaderChannelColor, v)[i],
                        colorTolerance);
        for (int c = 0; c < 4; ++c)
            for (int i = 0; i < kUvDimensions[c]; ++i)
                ASSERT_NEAR(Floats(back, kShaderChannelTexCoord0 + c, v)[i],
                            Floats(source, kShaderChannelTexCoord0 + c, v)[i], uvTolerance);

        const BoneWeights4& a = source.GetSkin()[v];
        const BoneWeights4& b = back.GetSkin()[v];
        float sum = 0.0f;
        for (int s = 0; s < 4; ++s)
        {
            sum += b.weight[s];
            // Truncation takes less than 1/31 from each stored weight, and the last influence
            // collects what was cut off. With four influences that is three cuts, so the last slot
            // can gain almost 3/31.
            EXPECT_NEAR(b.weight[s], a.weight[s], 3.0 / 31.0 + 1e-6) << "vertex " << v << " slot " << s;
            const float steps = b.weight[s] * 31.0f;
            EXPECT_NEAR(steps, std::round(steps), 1e-4) << "weights come in 31sts";
            // A slot with weight 0 may have lost its bone index, because unused slots are written
            // as bone 0. The index is compared only where the weight counts.
            if (b.weight[s] > 0.0f)
            {
                EXPECT_EQ(b.boneIndex[s], a.boneIndex[s]) << "vertex " << v << " slot " << s;
            }
        }
        EXPECT_NEAR(sum, 1.0f, 1e-5);
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, CompressedMeshRoundTrip, ::testing::Values(1, 2, 3));

// Skin cases of the walk, each (weights in, stored weight items, weights out).
TEST(CompressedMesh, SkinWeightsInThirtyFirsts)
{
    // The stored items are compared as well as the decoded weights, so a matching error in packing
    // and unpacking cannot hide. In the last case 0.5, 0, 0.5 becomes 15, 0, 15 with a sum of 30,
    // and the third item is raised to 16; the zero in the middle stays so that the third weight
    // keeps its slot.
    struct Case
    {
        const char* what;
        float in[4];
        std::vector<uint32_t> stored;
        std::vector<uint32_t> bones;
        float out[4];
    } cases[] = {
        {"two halves: the last raised to 31", {0.5f, 0.5f, 0, 0}, {15, 16}, {10, 11}, {15 / 31.0f, 16 / 31.0f, 0, 0}},
        {"a quarter each: slot 3 implied",
         {0.25f, 0.25f, 0.25f, 0.25f},
         {7, 7, 7},
         {10, 11, 12, 13},
         {7 / 31.0f, 7 / 31.0f, 7 / 31.0f, 10 / 31.0f}},
        {"one bone", {1, 0, 0, 0}, {31}, {10}, {1, 0, 0, 0}},
        {"a zero slot before the last", {0.5f, 0, 0.5f, 0}, {15, 0, 16}, {10, 11, 12}, {15 / 31.0f, 0, 16 / 31.0f, 0}},
    };
    for (const Case& c : cases)
    {
        SimpleMeshVertexStore mesh;
        mesh.ResizeVertices(1, 1u << kShaderChannelVertex, 1u << kShaderChannelVertex, VertexChannelsLayout::Default());
        mesh.GetSkin().resize_initialized(1, BoneWeights4{});
        BoneWeights4& w = mesh.GetSkin()[0];
        for (int s = 0; s < 4; ++s)
        {
            w.weight[s] = c.in[s];
            // Bones 10 to 13 name their slots, so the stored list shows which were written. The
            // quarter case stores all four of them but only three weights.
            w.boneIndex[s] = 10 + s;
        }
        CompressedMesh record;
        record.Compress(mesh, 1);
        // Sized from the counts in the record, so a surplus or missing item fails the comparison
        // below.
        std::vector<uint32_t> stored(record.m_Weights.Count()), bones(record.m_BoneIndices.Count());
        record.m_Weights.UnpackInts(stored.data());
        record.m_BoneIndices.UnpackInts(bones.data());
        EXPECT_EQ(stored, c.stored) << c.what;
        EXPECT_EQ(bones, c.bones) << c.what;

        SimpleMeshVertexStore back;
        ASSERT_TRUE(record.Decompress(back)) << c.what;
        for (int s = 0; s < 4; ++s)
            EXPECT_FLOAT_EQ(back.GetSkin()[0].weight[s], c.out[s]) << c.what << " slot " << s;
    }

    // Three weights summing to 31: slot 3 gets weight 0 and bone index 0.
    CompressedMesh record;
    const float position[3] = {0, 0, 0};
    // Packed by hand: one vertex is needed, because the walk refuses weights that lie past the
    // last vertex.
    record.m_Vertices.PackFloats(position, 3, 0, 1, 16, false);
    // The sum reaches 31 exactly on the third item, where the vertex could be closed in either of
    // two ways. If the walk took the implied fourth weight here, it would look for a fourth bone
    // index that the record does not hold, and the record would be refused.
    const uint32_t weights[3] = {10, 10, 11}, bones[3] = {4, 5, 6};
    record.m_Weights.PackInts(weights, 3);
    record.m_BoneIndices.PackInts(bones, 3);
    SimpleMeshVertexStore back;
    ASSERT_TRUE(record.Decompress(back));
    EXPECT_EQ(back.GetSkin()[0].weight[3], 0.0f);
    EXPECT_EQ(back.GetSkin()[0].boneIndex[3], 0);
    EXPECT_EQ(back.GetSkin()[0].boneIndex[2], 6);
}

// Covers the branch of the direction rebuild where x² + y² has passed 1 and no real z exists.
TEST(CompressedMesh, NormalPushedPastUnitLengthComesBackFlatAndNormalised)
{
    SimpleMeshVertexStore mesh;
    const uint32_t normalAndPosition = (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal);
    mesh.ResizeVertices(3, normalAndPosition, normalAndPosition, VertexChannelsLayout::Default());
    // The first two normals stretch the packed range to -1 to 1, which fixes the step at 2/255.
    // The third lies flat at 45 degrees, where rounding both components up leaves the unit circle.
    const float normals[3][3] = {{1, 0, 0}, {-1, 0, 0}, {0.70710677f, 0.70710677f, 0}};
    for (uint32_t v = 0; v < 3; ++v)
        std::memcpy(Floats(mesh, kShaderChannelNormal, v), normals[v], 12);
    CompressedMesh record;
    record.Compress(mesh, 1); // 8 bits: 0.7071 comes back as 218 * 2/255 - 1
    SimpleMeshVertexStore back;
    ASSERT_TRUE(record.Decompress(back));
    const float* n = Floats(back, kShaderChannelNormal, 2);
    // 0.7071 lies at step 217.66 and rounds to 218, which decodes to about 0.7098. Two such
    // squares add up to about 1.0076. The assertion below confirms that the case really passes 1,
    // otherwise the test would prove nothing.
    const float x = float(218.0 * (2.0 / 255.0) - 1.0);
    ASSERT_GT(x * x + x * x, 1.0f);
    EXPECT_EQ(n[2], 0.0f);
    // Scaled back by its length, each component returns to about 0.7071.
    EXPECT_FLOAT_EQ(n[0], x / std::sqrt(x * x + x * x));
    EXPECT_FLOAT_EQ(n[1], n[0]);
}

// m_UVInfo stays 0 in these records, so the channels have to be worked out from the number of
// floats alone.
TEST(CompressedMesh, TextureCoordinatesOfTheOlderConvention)
{
    const uint32_t n = 4;
    std::vector<float> positions(3 * n, 1.0f);
    // Four floats per vertex must give two channels of dimension 2, and two floats per vertex just
    // the first.
    for (uint32_t itemsPerVertex : {4u, 2u})
    {
        CompressedMesh record;
        record.m_Vertices.PackFloats(positions.data(), 3, 12, int(n), 16, false);
        std::vector<float> uv(itemsPerVertex * n);
        // Each float tells its own position, so a value read back shows which item it came from.
        for (size_t i = 0; i < uv.size(); ++i)
            uv[i] = float(i) / 16.0f;
        record.m_UV.PackFloats(uv.data(), int(uv.size()), 0, 1, 16, false);
        SimpleMeshVertexStore back;
        ASSERT_TRUE(record.Decompress(back));
        const uint32_t uv0 = 1u << kShaderChannelTexCoord0, uv1 = 1u << kShaderChannelTexCoord1;
        EXPECT_EQ(back.GetAvailableChannels() & (uv0 | uv1), itemsPerVertex == 4 ? (uv0 | uv1) : uv0);
        EXPECT_EQ(back.GetLayout().channels[kShaderChannelTexCoord0].dimension, 2);
        // Component 1 of vertex 3 is item 3 * 2 + 1 = 7.
        EXPECT_NEAR(Floats(back, kShaderChannelTexCoord0, 3)[1], 7.0f / 16.0f, 1e-4);
        if (itemsPerVertex == 4)
        {
            // Channel 1 begins after the 4 * 2 = 8 floats of channel 0, so its first value is item
            // 8. An interleaved layout would give item 2 here.
            EXPECT_NEAR(Floats(back, kShaderChannelTexCoord1, 0)[0], 8.0f / 16.0f, 1e-4);
        }
    }
}

TEST(CompressedMesh, ColourStreamOutsideZeroToOneBecomesFloatChannel)
{
    const float positions[6] = {0, 0, 0, 1, 1, 1};
    // One case below 0, one inside the range and one above 1, so both halves of the range test are
    // needed to pass. A single value outside turns the whole channel to floats.
    struct Case
    {
        float colors[8];
        uint8_t format;
    } cases[] = {
        {{-0.5f, 0, 1, 1, 0.5f, 0.25f, 1, 1}, kChannelFormatFloat},
        {{0, 0, 1, 1, 0.5f, 0.25f, 1, 1}, kChannelFormatColor},
        {{0, 0.5f, 1.5f, 1, 0.5f, 0.25f, 1, 1}, kChannelFormatFloat},
    };
    for (const Case& c : cases)
    {
        CompressedMesh record;
        record.m_Vertices.PackFloats(positions, 3, 12, 2, 16, false);
        record.m_FloatColors.PackFloats(c.colors, 4, 16, 2, 16, false);
        SimpleMeshVertexStore back;
        // Set before decoding, so the 8-bit case has to swizzle while the float case must leave
        // its channel alone.
        back.SetDeviceWantsSwizzledColors(true);
        ASSERT_TRUE(record.Decompress(back));
        EXPECT_EQ(back.GetLayout().channels[kShaderChannelColor].format, c.format);
        ColorRGBAf colors[2];
        back.ExtractColorArray(colors);
        if (c.format == kChannelFormatFloat)
        {
            EXPECT_FALSE(back.GetVertexColorsSwizzled());
            EXPECT_NEAR(colors[0].r, c.colors[0], 1e-4);
            EXPECT_NEAR(colors[0].b, c.colors[2], 1e-4);
        }
        else
        {
            // Swizzled for the device in the stream, plain for readers.
            EXPECT_TRUE(back.GetVertexColorsSwizzled());
            // Vertex 1 is (0.5, 0.25, 1, 1). Swizzled, its blue of 255 comes first and its red,
            // 127.5 rounded to 128, third. ExtractColorArray puts red back in its place, as the
            // last check shows.
            EXPECT_EQ(Bytes(back, kShaderChannelColor, 1)[0], 255);
            EXPECT_EQ(Bytes(back, kShaderChannelColor, 1)[2], 128);
            EXPECT_NEAR(colors[1].r, 128 / 255.0f, 1e-6);
        }
    }
}

// Damaged records, as a file can hold them: each logs the error and leaves
// the mesh exactly as it was.
TEST(CompressedMesh, CorruptRecordsLeaveTheMeshUnchanged)
{
    // Each case starts from this one valid record and damages a single aspect of it, so a refusal
    // can be put down to that damage.
    SimpleMeshVertexStore source;
    BuildFullMesh(source, 40, 7);
    CompressedMesh good;
    good.Compress(source, 2);

    const float sevenFloats[7] = {0, 1, 2, 3, 4, 5, 6};
    // Each item of 31 completes a vertex on its own, so the 41st falls past the last of 40
    // vertices. 41 is still within the limits of 3 weights and 4 bones per vertex, so it is the
    // walk that has to catch it.
    const std::vector<uint32_t> fullWeights(41, 31);
    struct Case
    {
        const char* what;
        std::function<void(CompressedMesh&)> damage;
    } cases[] = {
        {"7 vertex floats", [&](CompressedMesh& r) { r.m_Vertices.PackFloats(sevenFloats, 7, 0, 1, 16, false); }},
        {"normals without signs", [](CompressedMesh& r) { r.m_NormalSigns = PackedIntVector(); }},
        {"tangent signs one per vertex", [](CompressedMesh& r) { r.m_TangentSigns.m_NumItems /= 2; }},
        {"colours short of 4 per vertex", [](CompressedMesh& r) { r.m_FloatColors.m_NumItems -= 4; }},
        {"vertex data a byte short", [](CompressedMesh& r) { r.m_Vertices.m_Data.pop_back(); }},
        {"normal data empty", [](CompressedMesh& r) { r.m_Normals.m_Data.clear(); }},
        {"bit size 33", [](CompressedMesh& r) { r.m_UV.m_BitSize = 33; }},
        {"index bit size 200", [](CompressedMesh& r) { r.m_Triangles.m_BitSize = 200; }},
        {"index data short", [](CompressedMesh& r) { r.m_Triangles.m_Data.resize_uninitialized(3); }},
        {"too few texture coordinates",
         [](CompressedMesh& r) { r.m_UVInfo = (r.m_UVInfo & ~(0xFu << 8)) | (7u << 8); }},
        {"texture coordinate count cut", [](CompressedMesh& r) { r.m_UV.m_NumItems -= 1; }},
        {"weights past the last vertex",
         [&](CompressedMesh& r)
         {
             r.m_Weights.PackInts(fullWeights.data(), 41);
             r.m_BoneIndices.PackInts(fullWeights.data(), 41);
         }},
        {"weights past the bone indices", [](CompressedMesh& r) { r.m_BoneIndices.m_NumItems = 3; }},
        {"weight bit size 40", [](CompressedMesh& r) { r.m_Weights.m_BitSize = 40; }},
        {"a vertex count beyond our limit",
         [](CompressedMesh& r)
         {
             r = CompressedMesh();
             r.m_Vertices.m_NumItems = 3 * (kMaxCompressedMeshVertices + 1);
         }},
        {"more vertices at one point than 16-bit indices reach",
         [](CompressedMesh& r)
         {
             r = CompressedMesh();
             r.m_Vertices.m_NumItems = 3 * (kMaxCompressedMeshVerticesAtOnePoint + 1);
         }},
        {"an index count beyond our limit",
         [](CompressedMesh& r)
         {
             r.m_Triangles.m_NumItems = 0xFFFFFFFFu;
             // Items of 0 bits need no data behind them, so a huge count costs nothing in the
             // record and the limit on the count has to refuse it.
             r.m_Triangles.m_BitSize = 0;
         }},
    };
    for (const Case& c : cases)
    {
        // A fresh copy for each case, so damage does not add up.
        CompressedMesh record = good;
        c.damage(record);
        SimpleMeshVertexStore mesh;
        // The target already holds a different, smaller mesh. An early resize or any partial write
        // would therefore show in the snapshot.
        BuildFullMesh(mesh, 5, 99);
        const MeshSnapshot before(mesh);
        LogCapture log;
        EXPECT_FALSE(record.Decompress(mesh)) << c.what;
        EXPECT_TRUE(log.Contains("Corrupt compressed mesh")) << c.what;
        EXPECT_TRUE(MeshSnapshot(mesh) == before) << c.what;
    }

    // The control: the undamaged record decodes and logs nothing, so the refusals above come from
    // the damage and not from the record itself.
    SimpleMeshVertexStore mesh;
    LogCapture log;
    EXPECT_TRUE(good.Decompress(mesh));
    EXPECT_EQ(log.Count(), 0u);
}

// Texture coordinate channels but no vertices: a mesh of 0 vertices with
// those channels, nothing read.
TEST(CompressedMesh, ChannelsWithoutVerticesGiveAnEmptyMesh)
{
    CompressedMesh record;
    // Each field is 4: present, with dimension 1. The counts multiply to zero floats, so the empty
    // texture coordinate vector is enough.
    record.m_UVInfo = 0x4444;
    SimpleMeshVertexStore back;
    // The mesh starts with 3 vertices and indices, so the checks below show that decoding an empty
    // record clears both.
    BuildFullMesh(back, 3, 5);
    ASSERT_TRUE(record.Decompress(back));
    EXPECT_EQ(back.GetVertexCount(), 0u);
    EXPECT_TRUE(back.GetIndexBuffer().empty());
    EXPECT_EQ(back.GetChannel(kShaderChannelTexCoord3).data, nullptr);
}

// The stored form depends on the names, types and order of the fields, so renaming or moving a
// line in Transfer changes the data and fails here.
TEST(CompressedMesh, StoredFieldsInOrder)
{
    SimpleMeshVertexStore source;
    BuildFullMesh(source, 3, 1);
    CompressedMesh record;
    record.Compress(source, 3);
    TypeTree tree;
    std::vector<uint8_t> bytes;
    BuildStoredForm(record, tree, bytes);
    EXPECT_STREQ(tree.Root().Type(), "CompressedMesh");
    std::vector<std::string> names;
    // Walks the direct children of the root only; the fields inside each packed vector are not
    // compared.
    for (TypeTreeIterator it = tree.Root().FirstChild(); !it.IsNull(); it = it.Next())
        names.push_back(std::string(it.Name()) + ":" + it.Type());
    EXPECT_EQ(names, (std::vector<std::string>{
                         "m_Vertices:PackedBitVector", "m_UV:PackedBitVector", "m_Normals:PackedBitVector",
                         "m_Tangents:PackedBitVector", "m_Weights:PackedBitVector", "m_NormalSigns:PackedBitVector",
                         "m_TangentSigns:PackedBitVector", "m_FloatColors:PackedBitVector",
                         "m_BoneIndices:PackedBitVector", "m_Triangles:PackedBitVector", "m_UVInfo:unsigned int"}));

    // Read back through the streamed reader and decoded: the same mesh.
    CompressedMesh read;
    // The reader must consume exactly the bytes written. A shorter read would mean that a field
    // was skipped.
    EXPECT_EQ(ReadStoredForm(bytes, read), bytes.size());
    SimpleMeshVertexStore a, b;
    // Both records are decoded and the meshes compared, not the records. The packing loss is the
    // same on both sides, so the comparison can be exact.
    ASSERT_TRUE(record.Decompress(a));
    ASSERT_TRUE(read.Decompress(b));
    EXPECT_TRUE(MeshSnapshot(a) == MeshSnapshot(b));
}
} // namespace
