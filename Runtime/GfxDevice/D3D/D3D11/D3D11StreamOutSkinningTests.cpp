/*
 * Checks GPU skinning through stream output against a double-precision calculation on the CPU. A
 * table test compares freshly assembled programs with the stored blobs; the device tests share a
 * fixture that owns buffers, poses and the skinning object. MakeMesh derives a vertex stream, a
 * skin stream and the expected output from one pose, SkinOnGPUD3D11 draws them, and ReadBack with
 * ExpectNear compares the result. Other tests cover the bone buffer, the shader cache and the
 * pipeline state kept over a series of draws. Teardown order matters, because the fixture ends by
 * expecting no live Direct3D objects.
 */
#include "Runtime/GfxDevice/D3D/D3D11/D3D11StreamOutSkinning.h"

#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11Buffers.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11Initialize.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11PipelineApiDevice.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11StoreFixtureForTests.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11TextureStoreDevice.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11VertexDeclarations.h"
#include "Tools/DxbcAssembler/DxbcAssembler.h"
#include "Tools/DxbcAssembler/DxbcPrograms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace d3d11_stream_out_skinning_tests
{
using namespace d3d11test;

// Channel bits as MakeMesh reads them: 2 adds a normal and 128 a tangent to the position, so 131
// is 1 + 2 + 128. The order is also the order of the blob table, so an entry's index here is its
// channel set number.
const uint32_t kMasks[4] = {1, 3, 131, 129};
// Bones a vertex, in the order of the blob table's inner index: four bones are index 2, not 3.
const int kBones[3] = {1, 2, 4};

// A bone: a rotation about z by `angle`, a scale and a translation.
Matrix4x4f Bone(float angle, float scale, float tx, float ty, float tz)
{
    Matrix4x4f m;
    // The scale is folded into the sine and cosine, so a scale of 2 also doubles the length of
    // normals and tangents put through the matrix.
    const float c = std::cos(angle) * scale, s = std::sin(angle) * scale;
    m.Get(0, 0) = c;
    m.Get(0, 1) = -s;
    m.Get(1, 0) = s;
    m.Get(1, 1) = c;
    m.Get(2, 2) = scale;
    m.Get(0, 3) = tx;
    m.Get(1, 3) = ty;
    m.Get(2, 3) = tz;
    m.Get(3, 3) = 1.0f;
    return m;
}

// Matrix x (v, w) in double precision, the first three components.
void Transform(const Matrix4x4f& m, const float* v, double w, double* out)
{
    // With w = 1 the fourth column adds the translation, as positions need; with w = 0 it drops
    // out, as normals and tangents need. The sums run in double so that the reference adds next to
    // no rounding of its own.
    for (int r = 0; r < 3; ++r)
        out[r] = double(m.Get(r, 0)) * v[0] + double(m.Get(r, 1)) * v[1] + double(m.Get(r, 2)) * v[2] +
                 double(m.Get(r, 3)) * w;
}

TEST(D3D11StreamOutSkinningTableTest, HoldsTheAssembledProgramOfEachChannelSetAndBoneCount)
{
    // The blob table is laid out with three bone counts per channel set, so set 2 (mask 131) with
    // index 1 (two bones) is blob 2 * 3 + 1 = 7.
    for (int set = 0; set < 4; ++set)
        for (int b = 0; b < 3; ++b)
        {
            SCOPED_TRACE(std::to_string(kMasks[set]) + " " + std::to_string(kBones[b]));
            std::vector<uint8_t> bytes;
            std::string error;
            ASSERT_TRUE(AssembleDxbc("skinning", DxbcStreamOutSkinningProgram(kMasks[set], kBones[b]), &bytes, &error))
                << error;
            const D3D11SkinningShaderBlob& blob = kSkinningShaderBlobs[set * 3 + b];
            // The sizes must agree before the bytes are compared; the assertion leaves the test
            // here, since memcmp over bytes.size() could otherwise read past a shorter blob.
            ASSERT_EQ(blob.size, bytes.size());
            EXPECT_EQ(std::memcmp(blob.data, bytes.data(), bytes.size()), 0);
            EXPECT_EQ(D3D11SkinningChannelSet(kMasks[set]), set);
            EXPECT_EQ(D3D11SkinningBoneIndex(kBones[b]), b);
        }
    // Three bones, none and five have no program; colours, UVs or a missing
    // position make no channel set.
    for (int bones : {0, 3, 5, -1})
        EXPECT_EQ(D3D11SkinningBoneIndex(bones), -1) << bones;
    // 7 and 135 are the valid masks 3 and 131 with bit 4 added, 9 is mask 1 with bit 8 added, and
    // 2 and 130 lack the position bit 1.
    for (uint32_t mask : {0u, 2u, 7u, 9u, 130u, 135u})
        EXPECT_EQ(D3D11SkinningChannelSet(mask), -1) << mask;
    // Strides are in bytes: 12 for a position, 12 for a normal and 16 for a four-component
    // tangent, so mask 131 gives 12 + 12 + 16 = 40. A four-bone skin vertex is four float weights
    // and four 32-bit indices, 32 bytes.
    EXPECT_EQ(D3D11SkinningOutputStride(3), 24u);
    EXPECT_EQ(D3D11SkinningOutputStride(131), 40u);
    EXPECT_EQ(D3D11SkinningOutputStride(129), 28u);
    EXPECT_EQ(D3D11SkinningSkinStride(4), 32u);
}

// Skinning on a device of the Direct3D 11 layer (vkd3d on the machine's
// Vulkan device); skipped where there is none.
class D3D11StreamOutSkinningTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // GoogleTest still runs TearDown after a skip, with the device pointer null and the owned
        // objects never made, which is why TearDown tests the device.
        if (!InitializeD3D11())
            GTEST_SKIP() << "no Direct3D 11 device (no Vulkan device here)";
        device = GetD3D11Device();
        context = GetD3D11Context();
        api = CreateD3D11PipelineApi(device, context);
        declarations = std::make_unique<VertexDeclarationCacheD3D11>(*api);
        // The skinning object is given the declaration cache by reference, so the cache has to be
        // made first and destroyed later. The 5 selects the ordinary path; the last test passes 3
        // to get the rasterised one.
        skinning = std::make_unique<StreamOutSkinningD3D11>(device, context, *declarations, 5);
        // Called for its effect, with the result dropped: messages logged during set-up must not
        // count in tests that later expect an empty log.
        TakeD3D11DebugLogForTests();
    }
    void TearDown() override
    {
        // Users go before what they use: skinning before the declaration cache, buffers and the
        // cache before the api they were made with, and everything before the device is cleaned
        // up.
        skinning.reset();
        poses.clear();
        buffers.clear();
        for (IUnknown* object : kept)
            object->Release();
        kept.clear();
        declarations.reset();
        api.reset();
        if (device)
        {
            // The context holds references to whatever is still bound. Clearing its state drops
            // them, without which the live object count below could stay above zero.
            context->ClearState();
            CleanupD3D11();
            EXPECT_EQ(GetLiveD3D11ObjectCountForTests(), 0);
        }
    }
    // Takes over the caller's reference and releases it in TearDown, so an assertion that leaves
    // the test early does not leak the object. The caller must not release it as well.
    template <typename T> T* Keep(T* object)
    {
        kept.push_back(object);
        return object;
    }
    // Makes a vertex buffer that lives until TearDown. The vector holds pointers, so the returned
    // reference stays valid when later calls make the vector grow. A stream-output target may be
    // made with null data and just a size.
    GfxBufferD3D11& Buffer(int mode, const void* data, size_t size)
    {
        buffers.push_back(std::make_unique<GfxBufferD3D11>(*api, kGfxBufferKindVertex));
        buffers.back()->Update(mode, 0, size, data);
        return *buffers.back();
    }
    // Like Buffer, returns a reference that survives later calls. The upload is checked with
    // EXPECT_TRUE because the ASSERT macros return without a value and so cannot be used in a
    // function that returns one.
    GpuSkinningInfoD3D11& Pose(const std::vector<Matrix4x4f>& bones)
    {
        poses.push_back(std::make_unique<GpuSkinningInfoD3D11>(device, context));
        EXPECT_TRUE(poses.back()->UpdatePose(bones.data(), int(bones.size())));
        return *poses.back();
    }
    // Copies a GPU buffer into a staging buffer the CPU can map. CopyResource needs both buffers
    // to have the same size, so `bytes` has to be the whole width of the source buffer and, since
    // floats come back, a multiple of 4.
    std::vector<float> ReadBack(ID3D11Buffer* buffer, size_t bytes)
    {
        D3D11_BUFFER_DESC desc = {};
        desc.ByteWidth = UINT(bytes);
        desc.Usage = D3D11_USAGE_STAGING;
        desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
        ID3D11Buffer* staging = nullptr;
        EXPECT_EQ(device->CreateBuffer(&desc, nullptr, &staging), S_OK);
        // An empty result makes the size assertion in ExpectNear fail instead of letting it index
        // past the end.
        if (staging == nullptr)
            return {};
        context->CopyResource(staging, buffer);
        std::vector<float> values(bytes / 4);
        D3D11_MAPPED_SUBRESOURCE mapped = {};
        // Map without the do-not-wait flag blocks until the GPU has finished the copy, and with it
        // the skinning draw before it. If mapping fails the values stay zero, so the caller's
        // comparison shows the failure.
        if (SUCCEEDED(context->Map(staging, 0, D3D11_MAP_READ, 0, &mapped)))
        {
            std::memcpy(values.data(), mapped.pData, bytes);
            context->Unmap(staging, 0);
        }
        staging->Release();
        return values;
    }
    // Turns the layer's buffer handle into the Direct3D buffer that ReadBack copies from. No
    // reference is added, so the result is good for as long as the GfxBufferD3D11 lives.
    static ID3D11Buffer* Native(const GfxBufferD3D11& b)
    {
        return static_cast<ID3D11Buffer*>(AsD3D11Child(b.GetBuffer()));
    }

    // One skinned mesh: vertices of the mask's channels, their skin
    // stream, the pose, and the outputs the test expects.
    struct Mesh
    {
        // Interleaved position, then normal, then tangent, leaving out the channels the mask
        // lacks.
        std::vector<float> source;
        // Kept as bytes because it mixes float weights with 32-bit integer indices.
        std::vector<uint8_t> skin;
        std::vector<double> expected;
        // Bytes per vertex, the same for the source and the output, since skinning writes the
        // channels it reads. Hence expected.size() * 4 equals the vertex count times the stride.
        int stride = 0;
    };
    // Works on the CPU with the same pose the GPU gets, so the expected values depend on the bone
    // matrices alone and not on the shader code. The pose must not be empty, as its size is a
    // divisor below.
    static Mesh MakeMesh(uint32_t mask, int bones, int vertexCount, const std::vector<Matrix4x4f>& pose)
    {
        const bool normal = (mask & 2) != 0, tangent = (mask & 128) != 0;
        Mesh mesh;
        mesh.stride = 12 + (normal ? 12 : 0) + (tangent ? 16 : 0);
        for (int v = 0; v < vertexCount; ++v)
        {
            // Values differ from vertex to vertex, so output written in the wrong order or at the
            // wrong stride shows up. The tangent's w alternates between 1 and -1 for the same
            // reason.
            const float position[3] = {1.0f + v, -0.5f * v, 0.25f + 2.0f * v};
            const float normalValue[3] = {0.0f, 1.0f - 0.2f * v, 0.3f * v};
            const float tangentValue[4] = {1.0f, 0.1f * v, -0.4f, v % 2 ? -1.0f : 1.0f};
            mesh.source.insert(mesh.source.end(), position, position + 3);
            if (normal)
                mesh.source.insert(mesh.source.end(), normalValue, normalValue + 3);
            if (tangent)
                mesh.source.insert(mesh.source.end(), tangentValue, tangentValue + 4);
            // Bones v, v + 1, ... of the pose, weights summing to one.
            int index[4];
            float weight[4];
            // One row per bone count. The rows sum to one, so the blended translation keeps its
            // full weight; the unequal weights expose a swapped pair.
            static const float kWeights[3][4] = {{1, 0, 0, 0}, {0.75f, 0.25f, 0, 0}, {0.4f, 0.3f, 0.2f, 0.1f}};
            for (int i = 0; i < 4; ++i)
            {
                // Steps through the pose two bones at a time and wraps around: with five bones,
                // vertex 3 gets bones 3, 0, 2 and 4. Five is odd, so the four indices differ from
                // each other.
                index[i] = (v + 2 * i) % int(pose.size());
                weight[i] = kWeights[bones == 1 ? 0 : bones == 2 ? 1 : 2][i];
            }
            // With one bone the stream holds just the index, 4 bytes a vertex, and the weight is
            // taken to be 1.
            if (bones == 1)
                mesh.skin.insert(mesh.skin.end(), reinterpret_cast<uint8_t*>(index),
                                 reinterpret_cast<uint8_t*>(index) + 4);
            else
            {
                // All weights come before the indices: for two bones that is 8 bytes of weights
                // and 8 of indices, 16 a vertex, which must match D3D11SkinningSkinStride.
                mesh.skin.insert(mesh.skin.end(), reinterpret_cast<uint8_t*>(weight),
                                 reinterpret_cast<uint8_t*>(weight) + 4 * bones);
                mesh.skin.insert(mesh.skin.end(), reinterpret_cast<uint8_t*>(index),
                                 reinterpret_cast<uint8_t*>(index) + 4 * bones);
            }
            // The weighted sum of each bone's transform of the vertex.
            double p[3] = {0, 0, 0}, n[3] = {0, 0, 0}, t[3] = {0, 0, 0};
            // Normals and tangents are blended with the bone matrices themselves and are not made
            // unit length again, so the shader's output is expected to be unnormalised too. Both
            // are computed whatever the mask is and stored below just when their channel is
            // present.
            for (int i = 0; i < bones; ++i)
            {
                double one[3];
                Transform(pose[size_t(index[i])], position, 1.0, one);
                for (int c = 0; c < 3; ++c)
                    p[c] += weight[i] * one[c];
                Transform(pose[size_t(index[i])], normalValue, 0.0, one);
                for (int c = 0; c < 3; ++c)
                    n[c] += weight[i] * one[c];
                Transform(pose[size_t(index[i])], tangentValue, 0.0, one);
                for (int c = 0; c < 3; ++c)
                    t[c] += weight[i] * one[c];
            }
            mesh.expected.insert(mesh.expected.end(), p, p + 3);
            if (normal)
                mesh.expected.insert(mesh.expected.end(), n, n + 3);
            if (tangent)
            {
                mesh.expected.insert(mesh.expected.end(), t, t + 3);
                // The tangent's w is copied from the source: it takes no part in the bone
                // transform.
                mesh.expected.push_back(tangentValue[3]);
            }
        }
        return mesh;
    }
    // Five bones that differ in rotation, scale and translation, so picking a wrong one changes
    // the result. The first is the identity.
    static std::vector<Matrix4x4f> FivePose()
    {
        return {Bone(0.0f, 1.0f, 0, 0, 0), Bone(0.5f, 1.0f, 1, 2, 3), Bone(-1.2f, 2.0f, -4, 0.5f, 0),
                Bone(3.0f, 0.5f, 0, 0, 10), Bone(1.0f, 1.5f, 7, -7, 0.25f)};
    }
    // The got values may run past the expected ones, as they do when a target has room for an
    // extra vertex. The size assertion leaves this helper, not the calling test.
    static void ExpectNear(const std::vector<float>& got, const std::vector<double>& expected)
    {
        ASSERT_GE(got.size(), expected.size());
        // The tolerance is absolute near zero and grows with the value: 0.0001 at 0, but 0.0021 at
        // 20, since float error grows with magnitude.
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_NEAR(got[i], expected[i], 1e-4 * (1.0 + std::fabs(expected[i]))) << "value " << i;
    }

    // The device and context come from the global getters and are not released here; CleanupD3D11
    // ends them. Both stay null in a skipped test.
    ID3D11Device* device = nullptr;
    ID3D11DeviceContext* context = nullptr;
    std::unique_ptr<D3D11PipelineApi> api;
    std::unique_ptr<VertexDeclarationCacheD3D11> declarations;
    std::unique_ptr<StreamOutSkinningD3D11> skinning;
    std::vector<std::unique_ptr<GfxBufferD3D11>> buffers;
    std::vector<std::unique_ptr<GpuSkinningInfoD3D11>> poses;
    // One reference per entry, handed over through Keep and given back in TearDown.
    std::vector<IUnknown*> kept;
};

TEST_F(D3D11StreamOutSkinningTest, SkinsEachChannelSetByOneTwoAndFourBonesAVertex)
{
    const std::vector<Matrix4x4f> pose = FivePose();
    GpuSkinningInfoD3D11& bones = Pose(pose);
    const int kVertices = 4;
    // Twelve combinations, one pose. Each draw passes true as its last argument, so it is a series
    // of its own and nothing stays bound for the next.
    for (uint32_t mask : kMasks)
        for (int perVertex : kBones)
        {
            SCOPED_TRACE(std::to_string(mask) + " " + std::to_string(perVertex));
            const Mesh mesh = MakeMesh(mask, perVertex, kVertices, pose);
            GfxBufferD3D11& source = Buffer(kD3D11BufferModeStatic, mesh.source.data(), mesh.source.size() * 4);
            GfxBufferD3D11& skin = Buffer(kD3D11BufferModeStatic, mesh.skin.data(), mesh.skin.size());
            ASSERT_EQ(mesh.skin.size(), size_t(kVertices) * D3D11SkinningSkinStride(perVertex));
            // One vertex more than is skinned: it keeps what it held.
            const std::vector<float> filler((kVertices + 1) * size_t(mesh.stride) / 4, -99.0f);
            GfxBufferD3D11& target = Buffer(kD3D11BufferModeStreamOutput, filler.data(), filler.size() * 4);
            ASSERT_NE(target.GetBuffer(), nullptr);
            SkinOnGPUD3D11(*skinning, source.GetBuffer(), mesh.stride, skin.GetBuffer(), &bones, target.GetBuffer(),
                           kVertices, perVertex, mask, true);
            const std::vector<float> got = ReadBack(Native(target), filler.size() * 4);
            ExpectNear(got, mesh.expected);
            for (size_t i = mesh.expected.size(); i < got.size(); ++i)
                EXPECT_EQ(got[i], -99.0f) << i;
        }
    // Four channel sets times three bone counts, with one cached entry for each pair.
    EXPECT_EQ(skinning->GetShaderCount(), 12u);
    EXPECT_EQ(TakeD3D11DebugLogForTests(), "");
}

TEST_F(D3D11StreamOutSkinningTest, UploadsThreeRowsABoneAndRemakesTheBufferOnlyForANewBoneCount)
{
    std::vector<Matrix4x4f> pose;
    // One matrix more than the first upload uses, so the same array serves the later step from 30
    // to 31 bones.
    for (int i = 0; i < 31; ++i)
        pose.push_back(Bone(0.1f * i, 1.0f + 0.01f * i, float(i), float(-i), 0.5f * i));
    // A local rather than a fixture pose: it is destroyed when the test body ends, before TearDown
    // counts live objects.
    GpuSkinningInfoD3D11 info(device, context);
    ASSERT_TRUE(info.UpdatePose(pose.data(), 30));
    ID3D11Buffer* first = info.GetBoneBuffer();
    ASSERT_NE(first, nullptr);
    // Changing one bone between two uploads of equal count tells a real second upload from one
    // skipped because the buffer already existed.
    pose[3] = Bone(2.0f, 3.0f, 9, 8, 7);
    ASSERT_TRUE(info.UpdatePose(pose.data(), 30));
    EXPECT_EQ(info.GetBoneBuffer(), first) << "the same count reuses the buffer";
    // Row r of bone b at float 12 b + 4 r: the matrix's row, translation last.
    std::vector<float> rows = ReadBack(first, 30 * 48);
    ASSERT_EQ(rows.size(), 30u * 12u);
    for (int b = 0; b < 30; ++b)
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(rows[size_t(12 * b + 4 * r + c)], pose[size_t(b)].Get(r, c)) << b << " " << r << " " << c;

    ASSERT_TRUE(info.UpdatePose(pose.data(), 31));
    EXPECT_EQ(info.GetBoneCount(), 31);
    D3D11_BUFFER_DESC bufferDesc = {};
    info.GetBoneBuffer()->GetDesc(&bufferDesc);
    EXPECT_EQ(bufferDesc.ByteWidth, 31u * 48u);
    EXPECT_EQ(bufferDesc.Usage, D3D11_USAGE_DYNAMIC);
    EXPECT_EQ(bufferDesc.BindFlags, UINT(D3D11_BIND_SHADER_RESOURCE));
    D3D11_SHADER_RESOURCE_VIEW_DESC view = {};
    info.GetBoneView()->GetDesc(&view);
    EXPECT_EQ(view.Format, DXGI_FORMAT_R32G32B32A32_FLOAT);
    EXPECT_EQ(view.ViewDimension, D3D11_SRV_DIMENSION_BUFFER);
    // The view counts rows of four floats, not bones: 31 * 3 = 93 elements of 16 bytes, which is
    // the 31 * 48 bytes of the buffer.
    EXPECT_EQ(view.Buffer.NumElements, 93u);

    // No bones, a negative count, no matrices, more than a buffer holds:
    // refused with a line, the pose kept.
    ConsoleCapture console;
    EXPECT_FALSE(info.UpdatePose(pose.data(), 0));
    EXPECT_FALSE(info.UpdatePose(pose.data(), -3));
    EXPECT_FALSE(info.UpdatePose(nullptr, 4));
    // The array holds 31 matrices, so this count has to be refused before any matrix is read. The
    // bone count staying at 31 shows that a refused upload leaves the earlier pose usable.
    EXPECT_FALSE(info.UpdatePose(pose.data(), 0x7fffffff));
    EXPECT_EQ(info.GetBoneCount(), 31);
    EXPECT_NE(console.Text().find("d3d11: a skin pose of 2147483647 bones is not uploaded\n"), std::string::npos);
    EXPECT_NE(console.Text().find("d3d11: a skin pose of -3 bones is not uploaded\n"), std::string::npos);
}

TEST_F(D3D11StreamOutSkinningTest, ShadersAreMadeOncePerMaskAndBoneCountAndRefusedForOthers)
{
    const StreamOutSkinningD3D11::Shaders* positionNormal4 = skinning->GetShaders(3, 4);
    ASSERT_NE(positionNormal4, nullptr);
    // The second request must give the same pointer. It also has to stay valid while other entries
    // are added, since positionNormal4 is used again after position1 is made.
    EXPECT_EQ(skinning->GetShaders(3, 4), positionNormal4);
    EXPECT_EQ(skinning->GetShaderCount(), 1u);
    // The layout is the vertex declaration cache's for the skinning program
    // of blob 5 (channel set 1, four bones).
    const D3D11SkinningShaderBlob& blob = kSkinningShaderBlobs[5];
    EXPECT_EQ(AsD3D11Object(positionNormal4->layout),
              declarations->GetSkinningInputLayout(3, blob.data, blob.size, true, 4));
    const StreamOutSkinningD3D11::Shaders* position1 = skinning->GetShaders(1, 1);
    ASSERT_NE(position1, nullptr);
    EXPECT_NE(position1->vertex, positionNormal4->vertex);
    EXPECT_NE(position1->layout, positionNormal4->layout);

    struct Refused
    {
        uint32_t mask;
        int bones;
    } refused[] = {{7, 4}, {0, 1}, {131 | 8, 2}, {3, 3}, {3, 0}, {1, 5}, {129, -1}};
    // Extra channels, no channels and unsupported bone counts give null. The count below stays at
    // 2, so a refusal leaves no entry in the cache.
    for (const Refused& r : refused)
        EXPECT_EQ(skinning->GetShaders(r.mask, r.bones), nullptr) << r.mask << " " << r.bones;
    EXPECT_EQ(skinning->GetShaderCount(), 2u);

    // A draw that cannot skin touches nothing.
    ConsoleCapture console;
    const float points[3] = {1, 2, 3};
    // One 12-byte point serves as both the vertex and the skin stream in the calls below. The
    // output is not read back, so its contents do not matter here.
    GfxBufferD3D11& source = Buffer(kD3D11BufferModeStatic, points, sizeof(points));
    GfxBufferD3D11& target = Buffer(kD3D11BufferModeStreamOutput, nullptr, 64);
    GpuSkinningInfoD3D11& bones = Pose(FivePose());
    // The trailing arguments are vertex count, bones a vertex, channel mask and the restore flag.
    // Mask 7 has no program, so the call must return before it saves any state.
    SkinOnGPUD3D11(*skinning, source.GetBuffer(), 12, source.GetBuffer(), &bones, target.GetBuffer(), 1, 4, 7, false);
    EXPECT_FALSE(skinning->HasSavedState());
    // No pose has been uploaded to this object, so it has no bones to skin with; the call after it
    // has bones but no skin stream.
    GpuSkinningInfoD3D11 empty(device, context);
    SkinOnGPUD3D11(*skinning, source.GetBuffer(), 12, source.GetBuffer(), &empty, target.GetBuffer(), 1, 1, 1, false);
    SkinOnGPUD3D11(*skinning, source.GetBuffer(), 12, nullptr, &bones, target.GetBuffer(), 1, 1, 1, false);
    EXPECT_FALSE(skinning->HasSavedState());
    // The last draw of a series that cannot skin still puts the state back.
    SkinOnGPUD3D11(*skinning, source.GetBuffer(), 12, source.GetBuffer(), &bones, target.GetBuffer(), 1, 1, 1, false);
    EXPECT_TRUE(skinning->HasSavedState());
    // The draw before it succeeded and left its state saved. This one is refused for its three
    // bones, but it carries the restore flag, so the saved state must still be put back or it
    // would stay pending.
    SkinOnGPUD3D11(*skinning, source.GetBuffer(), 12, source.GetBuffer(), &bones, target.GetBuffer(), 1, 3, 1, true);
    EXPECT_FALSE(skinning->HasSavedState());
    EXPECT_EQ(skinning->GetBoundShaders(), nullptr);
    EXPECT_NE(console.Text().find("d3d11: no GPU skinning for channels 0x7 with 4 bones a vertex\n"),
              std::string::npos);
    EXPECT_NE(console.Text().find("d3d11: no GPU skinning for channels 0x1 with 3 bones a vertex\n"),
              std::string::npos);
}

// Serves as a vertex shader to bind and recognise again later. The test draws nothing with it, so
// it need only assemble and be accepted by the device.
const char* const kPlainVertexProgram = R"(vs_5_0
input POSITION 0 v0 xyz
output SV_Position 0 o0 xyzw
dcl_input v0.xyz
dcl_output_siv o0.xyzw, position
mov o0.xyz, v0.xyzx
mov o0.w, l(1.0, 1.0, 1.0, 1.0)
ret
)";

TEST_F(D3D11StreamOutSkinningTest, ASeriesOfDrawsPutsThePipelineBackOnlyWithTheRestoreFlag)
{
    // The state of the draws before: a vertex and pixel program, triangles,
    // a view in vertex slot 0, a depth-stencil state with reference 7.
    std::vector<uint8_t> vs, ps;
    std::string error;
    ASSERT_TRUE(AssembleDxbc("plain vertex", kPlainVertexProgram, &vs, &error)) << error;
    ASSERT_TRUE(AssembleDxbc("orange", kDxbcOrangePixelProgram, &ps, &error)) << error;
    ID3D11VertexShader* vertex = nullptr;
    ID3D11PixelShader* pixel = nullptr;
    ASSERT_EQ(device->CreateVertexShader(vs.data(), vs.size(), nullptr, &vertex), S_OK);
    ASSERT_EQ(device->CreatePixelShader(ps.data(), ps.size(), nullptr, &pixel), S_OK);
    Keep(vertex);
    Keep(pixel);
    // Uploaded just to have a shader resource view, different from the skinning pose's, for vertex
    // slot 0.
    GpuSkinningInfoD3D11& unrelated = Pose({Bone(0, 1, 0, 0, 0)});
    ID3D11ShaderResourceView* view = unrelated.GetBoneView();
    D3D11_DEPTH_STENCIL_DESC depthDesc = {};
    depthDesc.DepthEnable = TRUE;
    depthDesc.DepthWriteMask = D3D11_DEPTH_WRITE_MASK_ALL;
    depthDesc.DepthFunc = D3D11_COMPARISON_LESS;
    // Stencil is on and the reference is 7, both unlike the Direct3D defaults, so a state reset to
    // defaults cannot pass for a restored one.
    depthDesc.StencilEnable = TRUE;
    depthDesc.StencilReadMask = depthDesc.StencilWriteMask = 0xFF;
    depthDesc.FrontFace = depthDesc.BackFace = {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_REPLACE,
                                                D3D11_COMPARISON_ALWAYS};
    ID3D11DepthStencilState* depth = nullptr;
    ASSERT_EQ(device->CreateDepthStencilState(&depthDesc, &depth), S_OK);
    Keep(depth);
    context->VSSetShader(vertex, nullptr, 0);
    context->PSSetShader(pixel, nullptr, 0);
    context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    context->VSSetShaderResources(0, 1, &view);
    context->OMSetDepthStencilState(depth, 7);

    struct Bound
    {
        ID3D11VertexShader* vertex = nullptr;
        ID3D11GeometryShader* geometry = nullptr;
        ID3D11PixelShader* pixel = nullptr;
        D3D11_PRIMITIVE_TOPOLOGY topology = D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED;
        ID3D11ShaderResourceView* view = nullptr;
        ID3D11DepthStencilState* depth = nullptr;
        UINT stencilRef = 0;
        ID3D11Buffer* target = nullptr;
    };
    // What is bound, its references given back at once.
    auto bound = [this]()
    {
        Bound b;
        context->VSGetShader(&b.vertex, nullptr, nullptr);
        context->GSGetShader(&b.geometry, nullptr, nullptr);
        context->PSGetShader(&b.pixel, nullptr, nullptr);
        context->IAGetPrimitiveTopology(&b.topology);
        context->VSGetShaderResources(0, 1, &b.view);
        context->OMGetDepthStencilState(&b.depth, &b.stencilRef);
        context->SOGetTargets(1, &b.target);
        for (IUnknown* object :
             std::initializer_list<IUnknown*>{b.vertex, b.geometry, b.pixel, b.view, b.depth, b.target})
            if (object != nullptr)
                object->Release();
        return b;
    };

    const std::vector<Matrix4x4f> pose = FivePose();
    GpuSkinningInfoD3D11& bones = Pose(pose);
    // Three meshes: the first two of one program, the third of another.
    const uint32_t masks[3] = {131, 131, 3};
    const int perVertex[3] = {2, 2, 4};
    std::vector<Mesh> meshes;
    // Pointers into the fixture's buffers, which stay put. Meshes are stored by value instead, so
    // the reference to meshes.back() is good for one pass of the loop.
    std::vector<GfxBufferD3D11*> targets;
    for (int draw = 0; draw < 3; ++draw)
    {
        SCOPED_TRACE(draw);
        meshes.push_back(MakeMesh(masks[draw], perVertex[draw], 3 + draw, pose));
        // Vertex counts are 3, 4 and 5, so the draws also differ in size. The targets are exactly
        // as large as the expected output.
        const Mesh& mesh = meshes.back();
        GfxBufferD3D11& source = Buffer(kD3D11BufferModeStatic, mesh.source.data(), mesh.source.size() * 4);
        GfxBufferD3D11& skin = Buffer(kD3D11BufferModeStatic, mesh.skin.data(), mesh.skin.size());
        targets.push_back(&Buffer(kD3D11BufferModeStreamOutput, nullptr, mesh.expected.size() * 4));
        const bool last = draw == 2;
        SkinOnGPUD3D11(*skinning, source.GetBuffer(), mesh.stride, skin.GetBuffer(), &bones,
                       targets.back()->GetBuffer(), 3 + draw, perVertex[draw], masks[draw], last);
        const Bound now = bound();
        // The depth-stencil state and the stream-output target never stay.
        EXPECT_EQ(now.depth, depth);
        EXPECT_EQ(now.stencilRef, 7u);
        EXPECT_EQ(now.target, nullptr);
        if (!last)
        {
            // A cache lookup, since the draw has just used these shaders. In the first two passes
            // it gives the same entry, so the program bound by the first draw stays bound through
            // the second.
            const StreamOutSkinningD3D11::Shaders* shaders = skinning->GetShaders(masks[draw], perVertex[draw]);
            EXPECT_TRUE(skinning->HasSavedState());
            EXPECT_EQ(skinning->GetBoundShaders(), shaders);
            EXPECT_EQ(now.vertex, shaders->vertex);
            EXPECT_EQ(now.geometry, shaders->geometry);
            EXPECT_EQ(now.pixel, nullptr);
            EXPECT_EQ(now.topology, D3D11_PRIMITIVE_TOPOLOGY_POINTLIST);
            EXPECT_EQ(now.view, bones.GetBoneView());
        }
        else
        {
            EXPECT_FALSE(skinning->HasSavedState());
            EXPECT_EQ(skinning->GetBoundShaders(), nullptr);
            EXPECT_EQ(now.vertex, vertex);
            // No geometry shader was bound before the series, so restoring has to unbind the
            // skinning one rather than leave it in place.
            EXPECT_EQ(now.geometry, nullptr);
            EXPECT_EQ(now.pixel, pixel);
            EXPECT_EQ(now.topology, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
            EXPECT_EQ(now.view, view);
        }
    }
    // Reading back waits until the series is over, so the copies do not come between its draws. It
    // also shows that later draws left the earlier targets alone.
    for (int draw = 0; draw < 3; ++draw)
    {
        SCOPED_TRACE(draw);
        ExpectNear(ReadBack(Native(*targets[size_t(draw)]), meshes[size_t(draw)].expected.size() * 4),
                   meshes[size_t(draw)].expected);
    }
    EXPECT_EQ(TakeD3D11DebugLogForTests(), "");
}

// Below feature level 11.0 stream 0 is also rasterised (into the device's
// viewport, which a device always has); the captured vertices are the same.
TEST_F(D3D11StreamOutSkinningTest, BelowLevelElevenTheRasterisedStreamCapturesTheSame)
{
    // A second skinning object with its own shaders, sharing the fixture's declaration cache. As a
    // local it is gone before TearDown resets that cache.
    StreamOutSkinningD3D11 level10(device, context, *declarations, 3);
    const D3D11_VIEWPORT viewport = {0, 0, 16, 16, 0, 1};
    context->RSSetViewports(1, &viewport);
    const std::vector<Matrix4x4f> pose = FivePose();
    GpuSkinningInfoD3D11& bones = Pose(pose);
    // Mask 129 is position and tangent, 28 bytes a vertex, so three vertices make 84 bytes or 21
    // floats to compare.
    const Mesh mesh = MakeMesh(129, 4, 3, pose);
    GfxBufferD3D11& source = Buffer(kD3D11BufferModeStatic, mesh.source.data(), mesh.source.size() * 4);
    GfxBufferD3D11& skin = Buffer(kD3D11BufferModeStatic, mesh.skin.data(), mesh.skin.size());
    GfxBufferD3D11& target = Buffer(kD3D11BufferModeStreamOutput, nullptr, mesh.expected.size() * 4);
    SkinOnGPUD3D11(level10, source.GetBuffer(), mesh.stride, skin.GetBuffer(), &bones, target.GetBuffer(), 3, 4, 129,
                   true);
    ExpectNear(ReadBack(Native(target), mesh.expected.size() * 4), mesh.expected);
    EXPECT_EQ(TakeD3D11DebugLogForTests(), "");
}
} // namespace d3d11_stream_out_skinning_tests
