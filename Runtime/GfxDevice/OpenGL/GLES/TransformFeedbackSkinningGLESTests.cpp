#include "Runtime/GfxDevice/OpenGL/GLES/TransformFeedbackSkinningGLES.h"

#include "Runtime/GfxDevice/OpenGL/GLES/DataBufferGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/DeviceGLESForTests.h"
#include "Runtime/GfxDevice/OpenGL/GLES/VertexBuffersGLES.h"
#include "Tests/Support/LogCapture.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Deterministic values in [-1, 1).
struct SkinNumbers
{
    uint32_t state;
    float Next()
    {
        // Unsigned arithmetic wraps modulo 2^32, so a seed gives the same sequence on every
        // platform.
        state = state * 1664525u + 1013904223u;
        // The shift drops the low 8 bits, which repeat quickly in this kind of generator. The
        // remaining 24 bits fit a float exactly: 0 gives -1, 2^23 gives 0, and the largest value
        // stays just below 1.
        return float(state >> 8) / float(1 << 23) - 1.0f;
    }
};

// An affine bone matrix: row 3 is (0, 0, 0, 1).
Matrix4x4f MakeSkinBone(SkinNumbers& numbers)
{
    Matrix4x4f m = Matrix4x4f::identity;
    // Diagonal entries land in [0.5, 1.5) and the other entries of the 3x3 part in [-0.5, 0.5).
    // The translation column takes a second draw and so reaches [-1.5, 1.5). Row 3 is left as the
    // identity has it.
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 3; ++row)
            m.Get(row, column) =
                (row == column ? 1.0f : 0.0f) + 0.5f * numbers.Next() + (column == 3 ? numbers.Next() : 0.0f);
    return m;
}

// One skinned mesh of the test: the source stream of the channels, the
// skin stream and what skinning on the CPU makes of them.
struct SkinFixture
{
    int vertexCount;
    int bonesPerVertex;
    uint32_t channelMask;
    // Interleaved floats in the order position, normal, tangent, without the channels that the
    // mask leaves out.
    std::vector<float> source;
    std::vector<uint8_t> skin;
    // Has the same layout and length as the source stream, so its size is also the size of the
    // destination buffer.
    std::vector<float> expected;

    int SourceFloats() const
    {
        // Position always counts. All three channels make 3 + 3 + 4 = 10 floats, a stride of 40
        // bytes.
        return 3 + ((channelMask & kSkinChannelNormal) ? 3 : 0) + ((channelMask & kSkinChannelTangent) ? 4 : 0);
    }
    // One bone stores just a 4-byte index, its weight being 1 by definition. Otherwise each bone
    // takes a 4-byte weight and a 4-byte index: 2 x 8 = 16 and 4 x 8 = 32.
    int SkinBytes() const { return bonesPerVertex == 1 ? 4 : bonesPerVertex == 2 ? 16 : 32; }
};

// Works in place on the first three floats, so a tangent's fourth component is left alone. The
// length must not be zero, as the division is unguarded.
void SkinNormalize3(float* v)
{
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    for (int i = 0; i < 3; ++i)
        v[i] /= length;
}

// The CPU kernel: the weighted sum of the bone matrices applied to the
// position; to the normal and the tangent's direction by its 3x3 part (the
// GPU normalises those two, so the reference does too).
SkinFixture MakeSkinFixture(int vertexCount, int bonesPerVertex, uint32_t channelMask,
                            const std::vector<Matrix4x4f>& bones, uint32_t seed)
{
    // The braces follow the order in which the fields are declared, so reordering the fields of
    // SkinFixture means changing this line too.
    SkinFixture f{vertexCount, bonesPerVertex, channelMask, {}, {}, {}};
    SkinNumbers numbers{seed};
    // Must be at least 1, because the bone indices below are taken modulo this count.
    const int boneCount = int(bones.size());
    for (int v = 0; v < vertexCount; ++v)
    {
        // All three vectors are drawn even when the mask drops some of them, so one seed gives the
        // same positions, indices and weights for any channel mask.
        float position[3], normal[3], tangent[4];
        for (float& x : position)
            x = numbers.Next();
        for (float& x : normal)
            x = numbers.Next();
        // Moves z from [-1, 1) to [1, 3), which keeps the length at 1 or more before normalising.
        // The tangent's x gets the same treatment below.
        normal[2] += 2.0f;
        SkinNormalize3(normal);
        for (float& x : tangent)
            x = numbers.Next();
        tangent[0] += 2.0f;
        SkinNormalize3(tangent);
        // The handedness alternates between vertices, so a shader that wrote a constant sign would
        // fail on half of them.
        tangent[3] = v % 2 ? 1.0f : -1.0f;
        f.source.insert(f.source.end(), position, position + 3);
        if (channelMask & kSkinChannelNormal)
            f.source.insert(f.source.end(), normal, normal + 3);
        if (channelMask & kSkinChannelTangent)
            f.source.insert(f.source.end(), tangent, tangent + 4);

        int32_t indices[4] = {};
        float weights[4] = {1.0f, 0.0f, 0.0f, 0.0f};
        float sum = 0.0f;
        for (int k = 0; k < bonesPerVertex; ++k)
        {
            // The first and last bones take part, so every row is read.
            indices[k] = v == 0 && k == 0 ? boneCount - 1
                                          : int32_t((numbers.Next() + 1.0f) * 0.5f * float(boneCount)) % boneCount;
            // Weights start in [0.5, 2.5), so none is close to zero by chance and the sum is safe
            // to divide by.
            weights[k] = bonesPerVertex == 1 ? 1.0f : numbers.Next() + 1.5f;
            sum += weights[k];
        }
        // A zero weight now and then: the shader skips that bone.
        if (bonesPerVertex == 4 && v % 3 == 0)
        {
            // Taking the weight out of the sum before the division makes the other three still add
            // up to 1.
            sum -= weights[3];
            weights[3] = 0.0f;
        }
        for (int k = 0; k < bonesPerVertex; ++k)
            weights[k] /= sum;
        // The skin stream is a byte vector because its layout changes with the bone count. It
        // grows by one vertex at a time and is filled with memcpy, which has no alignment needs.
        const size_t at = f.skin.size();
        f.skin.resize(at + size_t(f.SkinBytes()));
        if (bonesPerVertex == 1)
            std::memcpy(&f.skin[at], indices, 4);
        else
        {
            // The weights come first and the indices follow them. With two bones the weights take
            // bytes 0 to 7 and the indices bytes 8 to 15.
            std::memcpy(&f.skin[at], weights, size_t(bonesPerVertex) * 4);
            std::memcpy(&f.skin[at + size_t(bonesPerVertex) * 4], indices, size_t(bonesPerVertex) * 4);
        }

        // The matrices are blended first and applied once, and the result is column-major: row r
        // is m[r], m[4 + r], m[8 + r], m[12 + r].
        float m[16] = {};
        for (int k = 0; k < bonesPerVertex; ++k)
            for (int i = 0; i < 16; ++i)
                m[i] += weights[k] * bones[size_t(indices[k])].GetPtr()[i];
        // Fixed slots, whatever the mask: position at 0, normal at 3, tangent at 6 with its sign
        // at 9. The mask decides only what is appended to the expected stream.
        float out[10];
        for (int r = 0; r < 3; ++r)
        {
            out[r] = m[r] * position[0] + m[4 + r] * position[1] + m[8 + r] * position[2] + m[12 + r];
            // Directions leave out the translation in m[12 + r]. The normal goes through the same
            // 3x3 part as the tangent, not through an inverse transpose.
            out[3 + r] = m[r] * normal[0] + m[4 + r] * normal[1] + m[8 + r] * normal[2];
            out[6 + r] = m[r] * tangent[0] + m[4 + r] * tangent[1] + m[8 + r] * tangent[2];
        }
        SkinNormalize3(out + 3);
        SkinNormalize3(out + 6);
        // The sign is copied from the source, since blending must not change it.
        out[9] = tangent[3];
        f.expected.insert(f.expected.end(), out, out + 3);
        if (channelMask & kSkinChannelNormal)
            f.expected.insert(f.expected.end(), out + 3, out + 6);
        if (channelMask & kSkinChannelTangent)
            f.expected.insert(f.expected.end(), out + 6, out + 10);
    }
    return f;
}

std::vector<Matrix4x4f> MakeSkinBones(int count, uint32_t seed)
{
    // One generator runs through the whole list, so the bones differ from each other while the
    // same seed rebuilds the same pose.
    SkinNumbers numbers{seed};
    std::vector<Matrix4x4f> bones;
    for (int i = 0; i < count; ++i)
        bones.push_back(MakeSkinBone(numbers));
    return bones;
}

// Limits that make the device choose one kind of pose storage for a
// capacity of 16 (and 64).
void ForcePoseStorageKind(PoseStorageKindGLES kind)
{
    // A reference to the process-wide caps, so the change lasts after this function returns.
    GLCaps& gl = GetGraphicsCaps().gl;
    // Nothing is forced for the array: the caller then relies on the device's own uniform limit
    // being large enough.
    if (kind == kPoseStorageUniformArray)
        return;
    // 64 components are 16 vectors, and (16 - 10) / 3 leaves room for 2 bones. That is below the
    // smallest capacity of 8, so the uniform array is ruled out and the flag decides between
    // buffer and texture.
    gl.maxVertexUniformComponents = 64;
    gl.useUniformBufferForSkinning = kind == kPoseStorageUniformBuffer;
}

PFNGLGETPROGRAMIVPROC gSkinDriverGetProgramiv;
PFNGLGETSHADERIVPROC gSkinDriverGetShaderiv;
PFNGLLINKPROGRAMPROC gSkinDriverLinkProgram;
PFNGLDRAWARRAYSPROC gSkinDriverDrawArrays;
PFNGLDELETEPROGRAMPROC gSkinDriverDeleteProgram;
PFNGLDELETEBUFFERSPROC gSkinDriverDeleteBuffers;
GLenum gSkinFailingStage;
// Both count calls. Program and buffer deletions share the second counter, so a test can ask for
// no deletion of either kind with one check.
int gSkinLinks, gSkinDeletes;
// The program that was current at each draw, in drawing order.
std::vector<GLint> gSkinDrawPrograms;

void APIENTRY SkinRefusingLinkStatus(GLuint program, GLenum name, GLint* value)
{
    // The driver answers first, so every query other than the link status keeps its true value.
    gSkinDriverGetProgramiv(program, name, value);
    if (name == GL_LINK_STATUS)
        *value = GL_FALSE;
}
void APIENTRY SkinCountingLinkProgram(GLuint program)
{
    ++gSkinLinks;
    gSkinDriverLinkProgram(program);
}
void APIENTRY SkinRefusingCompileStatus(GLuint shader, GLenum name, GLint* value)
{
    gSkinDriverGetShaderiv(shader, name, value);
    GLint type = 0;
    gSkinDriverGetShaderiv(shader, GL_SHADER_TYPE, &type);
    if (name == GL_COMPILE_STATUS && GLenum(type) == gSkinFailingStage)
        *value = GL_FALSE;
}
void APIENTRY SkinRecordingDrawArrays(GLenum mode, GLint first, GLsizei count)
{
    GLint program = 0;
    // The draw call carries no program name, so the current one is read back from GL before the
    // call is passed on.
    gCurrentGLFunctions->glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    gSkinDrawPrograms.push_back(program);
    gSkinDriverDrawArrays(mode, first, count);
}
void APIENTRY SkinCountingDeleteProgram(GLuint program)
{
    ++gSkinDeletes;
    gSkinDriverDeleteProgram(program);
}
void APIENTRY SkinCountingDeleteBuffers(GLsizei n, const GLuint* names)
{
    ++gSkinDeletes;
    gSkinDriverDeleteBuffers(n, names);
}
} // namespace

TEST(TransformFeedbackSkinningGLES, CapacityIsTheBoneCountRoundedUpToEight)
{
    // Exact multiples of 8 stay as they are, and one bone more takes the next step: 8 stays 8
    // while 9 becomes 16.
    const int cases[][2] = {{1, 8}, {8, 8}, {9, 16}, {16, 16}, {17, 24}, {64, 64}};
    for (const auto& c : cases)
        EXPECT_EQ(SkinningBoneCapacityGLES(c[0]), c[1]) << c[0];
}

TEST(TransformFeedbackSkinningGLES, TheDeviceLimitsChooseThePoseStorage)
{
    // The limits are process-wide, so a full copy is kept and put back at the end. The checks in
    // the loop don't leave the function when they fail, so the restoring line is still reached.
    const GraphicsCaps saved = GetGraphicsCaps();
    const struct
    {
        // The capacities 336 and 344 are neighbouring multiples of 8 on either side of both
        // limits. For the block, 336 x 48 = 16128 bytes fit into 16384, while 344 x 48 = 16512 do
        // not.
        int uniformComponents;
        bool uniformBuffers;
        int blockSize, capacity;
        PoseStorageKindGLES kind;
    } cases[] = {
        // (4096 / 4 - 10) / 3 = 338 bones fit the uniform array.
        {4096, true, 65536, 16, kPoseStorageUniformArray},
        {4096, true, 65536, 336, kPoseStorageUniformArray},
        {4096, true, 65536, 344, kPoseStorageUniformBuffer},
        // An Adreno device does not skin from uniform buffers.
        {4096, false, 65536, 344, kPoseStorageTexture},
        // 16384 / 48 = 341 bones fit a block.
        {1024, true, 16384, 336, kPoseStorageUniformBuffer},
        {1024, true, 16384, 344, kPoseStorageTexture},
    };
    for (const auto& c : cases)
    {
        GetGraphicsCaps().gl.maxVertexUniformComponents = c.uniformComponents;
        GetGraphicsCaps().gl.useUniformBufferForSkinning = c.uniformBuffers;
        GetGraphicsCaps().gl.maxUniformBlockSize = c.blockSize;
        EXPECT_EQ(SelectPoseStorageKindGLES(c.capacity, GetGraphicsCaps()), c.kind)
            << c.uniformComponents << " " << c.capacity;
    }
    GetGraphicsCaps() = saved;
}

TEST(TransformFeedbackSkinningGLES, TheVertexTextHasOnlyTheChannelsOfTheMask)
{
    // The smallest mask is the strictest case here: a leftover declaration or use of a normal or
    // tangent would show up as one of the names searched for below.
    const std::string positions = GenerateSkinningVertexTextGLES(kSkinChannelPosition, 2, 16, kPoseStorageUniformArray);
    EXPECT_NE(positions.find("const int max_bone_count = 16;"), std::string::npos) << positions;
    for (const char* absent : {"in_normal", "in_tangent", "out_normal", "out_tangent"})
        EXPECT_EQ(positions.find(absent), std::string::npos) << absent;
    // The search starts at the closing bracket, so the location of the indices stays open, while
    // their integer type, their order and the weights' location are fixed.
    EXPECT_NE(positions.find(") in ivec2 in_boneIndices;\nlayout(location=5) in vec2  in_boneWeights;"),
              std::string::npos);

    const std::string all = GenerateSkinningVertexTextGLES(
        kSkinChannelPosition | kSkinChannelNormal | kSkinChannelTangent, 4, 64, kPoseStorageTexture);
    for (const char* present :
         {"layout(location=2) in vec3 in_normal;", "layout(location=3) in vec4 in_tangent;", "out vec4 out_tangent;",
          // A vertex stage's samplers default to lowp:
          // the matrices would lose all but 10 bits.
          "uniform highp sampler2D bones;", "GET_MATRIX(in_boneIndices.w)"})
        EXPECT_NE(all.find(present), std::string::npos) << present;
}

TEST(TransformFeedbackSkinningGLES, ProgramKeysKeepTheirFieldsApart)
{
    const uint64_t base = SkinningProgramKeyGLES(0x83, 4, 16, kPoseStorageTexture);
    // The capacity starts at bit 25, the storage kind at bit 19, the bones per vertex at bit 16,
    // and the channel mask fills the low bits. Four bones set bit 18, just below the kind. The key
    // needs 64 bits: a capacity of 128 already gives 128 x 2^25 = 2^32.
    EXPECT_EQ(base, 16ull * (1ull << 25) + 4ull * (1ull << 16) + 2ull * (1ull << 19) + 0x83);
    // Each of these four keys differs from the base in one field, so a field that was left out or
    // overlapped by another would make two keys equal.
    EXPECT_NE(base, SkinningProgramKeyGLES(0x83, 4, 24, kPoseStorageTexture));
    EXPECT_NE(base, SkinningProgramKeyGLES(0x83, 2, 16, kPoseStorageTexture));
    EXPECT_NE(base, SkinningProgramKeyGLES(0x83, 4, 16, kPoseStorageUniformBuffer));
    EXPECT_NE(base, SkinningProgramKeyGLES(0x03, 4, 16, kPoseStorageTexture));
}

class TransformFeedbackSkinningGLESTest : public DeviceGLESTest
{
protected:
    void SetUp() override
    {
        // These tests build one program text twice in a process; Mesa's
        // shader cache then answers the second, and under the leak checker
        // that hit leaves thread-local storage the checker cannot walk.
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
        DeviceGLESTest::SetUp();
    }
    void TearDown() override
    {
        // The pointer is null when a test was skipped or no device could be made, and then there
        // is nothing to give back.
        if (m_Device != nullptr)
        {
            // Buffers and infos are deleted through the device, so this has to come before the
            // base class tears it down.
            for (GfxBuffer* buffer : m_Buffers)
                m_Device->DeleteBuffer(buffer);
            for (GpuSkinningInfo* info : m_Infos)
                m_Device->DeleteGpuSkinningInfo(info);
        }
        DeviceGLESTest::TearDown();
        unsetenv("MESA_SHADER_CACHE_DISABLE");
    }
    // Call this before the other helpers, which use m_Device and m_GL. It also returns false when
    // the device exists but cannot skin on the GPU.
    bool MakeCoreDevice()
    {
        if (MakeDevice(kGfxLevelCore45) == nullptr)
            return false;
        m_GL = &m_Device->GetFunctions();
        return GetGraphicsCaps().hasGPUSkinning;
    }
    GfxBuffer* MakeBuffer(size_t size, const void* data)
    {
        GfxBuffer* buffer = m_Device->CreateVertexBuffer();
        m_Device->UpdateBuffer(buffer, kGfxBufferUsageStatic, 0, size, data, 0);
        // The fixture owns the buffer from here on and deletes it in TearDown, so tests must not
        // delete it themselves.
        m_Buffers.push_back(buffer);
        return buffer;
    }
    GpuSkinningInfo* MakeInfo()
    {
        GpuSkinningInfo* info = m_Device->CreateGpuSkinningInfo();
        // Only real infos are recorded. A test that deletes its info itself has to create it
        // straight from the device, or TearDown would delete it a second time.
        if (info != nullptr)
            m_Infos.push_back(info);
        return info;
    }
    // The mesh's buffers with a destination filled with -1.
    struct Mesh
    {
        GfxBuffer* source;
        GfxBuffer* skin;
        GfxBuffer* destination;
    };
    Mesh Upload(const SkinFixture& f)
    {
        // Reference normals and tangents are unit vectors and positions are random, so a
        // destination still holding exactly -1 throughout shows that no job wrote to it.
        const std::vector<float> poison(f.expected.size(), -1.0f);
        return {MakeBuffer(f.source.size() * 4, f.source.data()), MakeBuffer(f.skin.size(), f.skin.data()),
                MakeBuffer(poison.size() * 4, poison.data())};
    }
    void Skin(const Mesh& mesh, GpuSkinningInfo* info, const SkinFixture& f, bool flush = true)
    {
        // The stride is in bytes: positions alone give 12, all three channels give 40.
        m_Device->SkinOnGPU(mesh.source, f.SourceFloats() * 4, mesh.skin, info, mesh.destination, f.vertexCount,
                            f.bonesPerVertex, int(f.channelMask), flush);
    }
    std::vector<float> Read(GfxBuffer* buffer)
    {
        std::vector<float> values(buffer->GetBufferSize() / 4);
        const DataBufferGLES* gpu = static_cast<GLBufferGLES*>(buffer)->GetGpuBuffer();
        // Reads by buffer name without binding anything, so the bindings the device keeps track of
        // stay valid. GL finishes the earlier writes to the buffer before it returns the data.
        m_GL->glGetNamedBufferSubData(gpu->GetName(), 0, GLsizeiptr(values.size() * 4), values.data());
        return values;
    }
    // The largest difference to what the CPU made.
    static float Difference(const std::vector<float>& got, const std::vector<float>& expected)
    {
        // A wrong size gives a huge difference, so the caller's tolerance check fails instead of
        // comparing past the end.
        if (got.size() != expected.size())
            return 1e9f;
        float worst = 0.0f;
        for (size_t i = 0; i < got.size(); ++i)
            worst = std::max(worst, std::fabs(got[i] - expected[i]));
        return worst;
    }
    static PoseStorageKindGLES KindOf(GpuSkinningInfo* info)
    {
        // The device's handle is a GLSkinningInfo underneath. Its storage is null until a pose has
        // been uploaded, so call this only after that.
        return reinterpret_cast<GLSkinningInfo*>(info)->storage->GetKind();
    }

    GLFunctionsGLES* m_GL = nullptr;
    std::vector<GfxBuffer*> m_Buffers;
    std::vector<GpuSkinningInfo*> m_Infos;
};

TEST_F(TransformFeedbackSkinningGLESTest, SkinningOnTheGPUEqualsSkinningOnTheCPU)
{
    SKIP_WITHOUT_GL();
    ASSERT_TRUE(MakeCoreDevice());
    const uint32_t all = kSkinChannelPosition | kSkinChannelNormal | kSkinChannelTangent;
    const struct
    {
        const char* label;
        int uniformComponents; // 0: the device's own limit
        bool uniformBuffers;
        int bonesPerVertex;
        uint32_t channelMask;
        // The bone counts of successive frames and the storage each one uses.
        std::vector<std::pair<int, PoseStorageKindGLES>> frames;
    } cases[] = {
        {"array, 1 bone", 0, true, 1, all, {{9, kPoseStorageUniformArray}}},
        {"array, 2 bones", 0, true, 2, kSkinChannelPosition | kSkinChannelNormal, {{9, kPoseStorageUniformArray}}},
        {"array, 4 bones", 0, true, 4, all, {{9, kPoseStorageUniformArray}}},
        {"array, positions", 0, true, 4, kSkinChannelPosition, {{9, kPoseStorageUniformArray}}},
        {"buffer, 1 bone", 64, true, 1, all, {{9, kPoseStorageUniformBuffer}}},
        {"buffer, 2 bones", 64, true, 2, all, {{9, kPoseStorageUniformBuffer}}},
        {"buffer, 4 bones", 64, true, 4, kSkinChannelPosition | kSkinChannelTangent, {{9, kPoseStorageUniformBuffer}}},
        {"texture, 1 bone", 64, false, 1, all, {{9, kPoseStorageTexture}}},
        {"texture, 2 bones", 64, false, 2, all, {{9, kPoseStorageTexture}}},
        {"texture, 4 bones", 64, false, 4, all, {{9, kPoseStorageTexture}}},
        // Three frames of 64 leave every texture of the ring 64 rows high;
        // the shader of capacity 16 then needs one of 16 rows.
        {"texture, 64 then 16 bones",
         64,
         false,
         4,
         all,
         {{64, kPoseStorageTexture},
          {64, kPoseStorageTexture},
          {64, kPoseStorageTexture},
          {16, kPoseStorageTexture},
          {9, kPoseStorageTexture}}},
        // (61 - 10) / 3 = 17: 16 bones fit the array, 64 do not.
        {"array grows into a buffer",
         244,
         true,
         2,
         all,
         {{9, kPoseStorageUniformArray}, {64, kPoseStorageUniformBuffer}, {16, kPoseStorageUniformBuffer}}},
    };
    const GraphicsCaps device = GetGraphicsCaps();
    uint32_t seed = 1;
    for (const auto& c : cases)
    {
        // Starts each case from the device's own limits, so those forced by the case before don't
        // carry over.
        GetGraphicsCaps() = device;
        if (c.uniformComponents != 0)
        {
            GetGraphicsCaps().gl.maxVertexUniformComponents = c.uniformComponents;
            GetGraphicsCaps().gl.useUniformBufferForSkinning = c.uniformBuffers;
        }
        // One info serves all frames of a case, which is what makes the storage grow, shrink or be
        // reused between them.
        GpuSkinningInfo* info = MakeInfo();
        ASSERT_NE(info, nullptr);
        int frame = 0;
        for (const auto& [boneCount, kind] : c.frames)
        {
            // Bones and mesh get new seeds in each frame, so a pose left over from the frame
            // before would give wrong positions.
            const std::vector<Matrix4x4f> bones = MakeSkinBones(boneCount, ++seed);
            const SkinFixture f = MakeSkinFixture(37, c.bonesPerVertex, c.channelMask, bones, ++seed);
            const Mesh mesh = Upload(f);
            LogCapture log;
            // Building or running a program may report to the console or to the log. Both are
            // captured, and a single message fails the frame even if the numbers are right.
            testing::internal::CaptureStdout();
            m_Device->UpdateSkinPoseBuffer(info, bones.data(), boneCount);
            Skin(mesh, info, f);
            const std::string console = testing::internal::GetCapturedStdout();
            EXPECT_TRUE(log.Entries().empty() && console.empty()) << c.label << ": " << console;
            EXPECT_EQ(KindOf(info), kind) << c.label << " frame " << frame;
            EXPECT_LT(Difference(Read(mesh.destination), f.expected), 1e-5f) << c.label << " frame " << frame;
            ++frame;
        }
        EXPECT_EQ(m_GL->glGetError(), GLenum(GL_NO_ERROR)) << c.label;
    }
    // Rasterisation is switched off for the pass. If it stayed off, later ordinary draws would
    // produce no pixels.
    EXPECT_FALSE(m_GL->IsEnabled(kGLCapRasterizerDiscard));
}

TEST_F(TransformFeedbackSkinningGLESTest, JobsRunGroupedByProgramWhenTheLastOneFlushes)
{
    SKIP_WITHOUT_GL();
    ASSERT_TRUE(MakeCoreDevice());
    const std::vector<Matrix4x4f> bones = MakeSkinBones(9, 5);
    GpuSkinningInfo* info = MakeInfo();
    m_Device->UpdateSkinPoseBuffer(info, bones.data(), 9);
    // The jobs are queued as two, four, two bones. Run in that order, the first and last draw
    // would use the same program, which is what the checks below rule out.
    const SkinFixture twoBones = MakeSkinFixture(11, 2, kSkinChannelPosition, bones, 6);
    const SkinFixture fourBones = MakeSkinFixture(11, 4, kSkinChannelPosition, bones, 7);
    const SkinFixture twoBonesAgain = MakeSkinFixture(11, 2, kSkinChannelPosition, bones, 8);
    const Mesh a = Upload(twoBones), b = Upload(fourBones), c = Upload(twoBonesAgain);

    // Installed after the uploads and removed right after the flush, so only the draws of the
    // skinning queue are recorded.
    gSkinDriverDrawArrays = m_GL->glDrawArrays;
    m_GL->glDrawArrays = &SkinRecordingDrawArrays;
    gSkinDrawPrograms.clear();
    Skin(a, info, twoBones, false);
    Skin(b, info, fourBones, false);
    EXPECT_EQ(GetQueuedSkinningJobCountGLES(), 2u);
    EXPECT_TRUE(gSkinDrawPrograms.empty()) << "nothing runs before the flush";
    Skin(c, info, twoBonesAgain, true);
    m_GL->glDrawArrays = gSkinDriverDrawArrays;

    EXPECT_EQ(GetQueuedSkinningJobCountGLES(), 0u);
    ASSERT_EQ(gSkinDrawPrograms.size(), 3u);
    // Two programs, in the order of their names: the two jobs of one run
    // one after the other.
    EXPECT_NE(gSkinDrawPrograms.front(), gSkinDrawPrograms.back());
    EXPECT_TRUE(std::is_sorted(gSkinDrawPrograms.begin(), gSkinDrawPrograms.end()));
    EXPECT_LT(Difference(Read(a.destination), twoBones.expected), 1e-5f);
    EXPECT_LT(Difference(Read(b.destination), fourBones.expected), 1e-5f);
    EXPECT_LT(Difference(Read(c.destination), twoBonesAgain.expected), 1e-5f);
    // Three jobs but two distinct keys: the two jobs with two bones share one program.
    EXPECT_EQ(GetCachedSkinningProgramCountGLES(), 2u);
}

TEST_F(TransformFeedbackSkinningGLESTest, AProgramThatFailsToBuildDropsItsJobAndIsTriedAgain)
{
    SKIP_WITHOUT_GL();
    ASSERT_TRUE(MakeCoreDevice());
    const std::vector<Matrix4x4f> bones = MakeSkinBones(9, 9);
    // One fixture serves all three cases, so they ask for the same program key each time.
    const SkinFixture f = MakeSkinFixture(5, 1, kSkinChannelPosition | kSkinChannelNormal, bones, 10);
    const struct
    {
        GLenum failingStage; // 0: the link fails
        const char* message;
        const char* driverReport;
    } cases[] = {
        {GL_FRAGMENT_SHADER, "ERROR: Unable to compile Transform Feedback fragment shader!\n", "compilation failed"},
        {GL_VERTEX_SHADER, "ERROR: Unable to compile Transform Feedback vertex shader!\n", "compilation failed"},
        {0, "ERROR: Unable to link Transform Feedback shader!\n", "GLSL link"},
    };
    for (const auto& c : cases)
    {
        GpuSkinningInfo* info = MakeInfo();
        m_Device->UpdateSkinPoseBuffer(info, bones.data(), 9);
        const Mesh mesh = Upload(f);
        // All three entries are saved even though a case replaces just two, so the restoring lines
        // below need no condition.
        gSkinDriverGetProgramiv = m_GL->glGetProgramiv;
        gSkinDriverGetShaderiv = m_GL->glGetShaderiv;
        gSkinDriverLinkProgram = m_GL->glLinkProgram;
        gSkinFailingStage = c.failingStage;
        gSkinLinks = 0;
        if (c.failingStage == 0)
            m_GL->glGetProgramiv = &SkinRefusingLinkStatus;
        else
            m_GL->glGetShaderiv = &SkinRefusingCompileStatus;
        m_GL->glLinkProgram = &SkinCountingLinkProgram;
        {
            LogCapture log;
            testing::internal::CaptureStdout();
            // The same job runs twice: a failure that was remembered would leave one report
            // instead of two.
            Skin(mesh, info, f);
            Skin(mesh, info, f);
            const std::string console = testing::internal::GetCapturedStdout();
            size_t reports = 0;
            for (size_t at = console.find(c.message); at != std::string::npos; at = console.find(c.message, at + 1))
                ++reports;
            EXPECT_EQ(reports, 2u) << "each call tries again: " << console;
            EXPECT_TRUE(console.find(c.driverReport) != std::string::npos || log.Contains(c.driverReport))
                << "the driver's report is passed on";
        }
        m_GL->glGetProgramiv = gSkinDriverGetProgramiv;
        m_GL->glGetShaderiv = gSkinDriverGetShaderiv;
        m_GL->glLinkProgram = gSkinDriverLinkProgram;
        // Linking is tried on both calls when the link is what fails, and not at all when a shader
        // stage failed before it.
        EXPECT_EQ(gSkinLinks, c.failingStage == 0 ? 2 : 0) << c.message;
        EXPECT_EQ(GetCachedSkinningProgramCountGLES(), 0u) << c.message;
        EXPECT_EQ(GetQueuedSkinningJobCountGLES(), 0u) << c.message;
        // The job is dropped, not run with some other program, so the destination keeps its
        // filling.
        EXPECT_EQ(Read(mesh.destination), std::vector<float>(f.expected.size(), -1.0f)) << "left as it was";

        // With the driver whole again the same key builds.
        testing::internal::CaptureStdout();
        Skin(mesh, info, f);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_LT(Difference(Read(mesh.destination), f.expected), 1e-5f) << c.message;
        ReleaseSkinningPrograms(*m_GL);
    }
}

TEST_F(TransformFeedbackSkinningGLESTest, CallsThatCannotSkinReportAndQueueNothing)
{
    SKIP_WITHOUT_GL();
    ASSERT_TRUE(MakeCoreDevice());
    const std::vector<Matrix4x4f> bones = MakeSkinBones(9, 11);
    const SkinFixture f = MakeSkinFixture(8, 2, kSkinChannelPosition, bones, 12);
    const Mesh mesh = Upload(f);
    GpuSkinningInfo* posed = MakeInfo();
    m_Device->UpdateSkinPoseBuffer(posed, bones.data(), 9);
    // Never gets a pose, so it has no storage to bind.
    GpuSkinningInfo* unposed = MakeInfo();
    // 60 bytes, where eight positions of 12 bytes need 96.
    GfxBuffer* small = MakeBuffer(8 * 8 - 4, nullptr);
    const struct
    {
        const char* label;
        GpuSkinningInfo* info;
        int bonesPerVertex;
        GfxBuffer* destination;
        // The source holds eight positions, 96 bytes, so nine vertices would read 12 bytes past
        // its end.
        int vertexCount;
        const char* error;
    } cases[] = {
        {"three bones", posed, 3, mesh.destination, 8, "GPU skinning takes 1, 2 or 4 bones per vertex"},
        {"no pose", unposed, 2, mesh.destination, 8, "no bone matrices were uploaded"},
        {"short destination", posed, 2, small, 8, "a buffer is smaller than its vertex count needs"},
        {"more vertices than the source has", posed, 2, mesh.destination, 9,
         "a buffer is smaller than its vertex count needs"},
    };
    for (const auto& c : cases)
    {
        LogCapture log;
        // Calls the device directly, because the Skin helper takes its counts from the fixture and
        // could not pass wrong ones. The flush is set, so a job that was queued by mistake would
        // run and change the destination.
        m_Device->SkinOnGPU(mesh.source, 12, mesh.skin, c.info, c.destination, c.vertexCount, c.bonesPerVertex,
                            kSkinChannelPosition, true);
        EXPECT_TRUE(log.Contains(c.error)) << c.label;
        // The call is refused before a program is built for it.
        EXPECT_EQ(GetCachedSkinningProgramCountGLES(), 0u) << c.label;
    }
    EXPECT_EQ(Read(mesh.destination), std::vector<float>(f.expected.size(), -1.0f));

    // The capability is read when an info is created, so clearing it here affects this last call
    // and not the infos made above.
    GetGraphicsCaps().hasGPUSkinning = false;
    EXPECT_EQ(m_Device->CreateGpuSkinningInfo(), nullptr) << "a device without transform feedback";
}

TEST_F(TransformFeedbackSkinningGLESTest, DeletingAnInfoDropsItsQueuedJob)
{
    SKIP_WITHOUT_GL();
    ASSERT_TRUE(MakeCoreDevice());
    const std::vector<Matrix4x4f> bones = MakeSkinBones(9, 13);
    const SkinFixture f = MakeSkinFixture(4, 1, kSkinChannelPosition, bones, 14);
    const Mesh mesh = Upload(f);
    // Created without MakeInfo, because the test deletes it itself.
    GpuSkinningInfo* info = m_Device->CreateGpuSkinningInfo();
    m_Device->UpdateSkinPoseBuffer(info, bones.data(), 9);
    Skin(mesh, info, f, false);
    ASSERT_EQ(GetQueuedSkinningJobCountGLES(), 1u);
    m_Device->DeleteGpuSkinningInfo(info);
    EXPECT_EQ(GetQueuedSkinningJobCountGLES(), 0u);
    // Running the queue afterwards shows that no job is left that still refers to the deleted
    // info.
    RunSkinningQueueGLES(*m_Device);
    EXPECT_EQ(Read(mesh.destination), std::vector<float>(f.expected.size(), -1.0f));
}

TEST_F(TransformFeedbackSkinningGLESTest, ALostContextForgetsProgramsAndPosesWithoutDeletingThem)
{
    SKIP_WITHOUT_GL();
    ASSERT_TRUE(MakeCoreDevice());
    // Uniform buffers are chosen because buffer deletions are counted below, so a pose storage
    // that deleted its object would be noticed.
    ForcePoseStorageKind(kPoseStorageUniformBuffer);
    const std::vector<Matrix4x4f> bones = MakeSkinBones(9, 15);
    const SkinFixture f = MakeSkinFixture(6, 2, kSkinChannelPosition | kSkinChannelNormal, bones, 16);
    const Mesh mesh = Upload(f);
    GpuSkinningInfo* info = MakeInfo();
    m_Device->UpdateSkinPoseBuffer(info, bones.data(), 9);
    Skin(mesh, info, f);
    ASSERT_EQ(KindOf(info), kPoseStorageUniformBuffer);
    ASSERT_EQ(GetCachedSkinningProgramCountGLES(), 1u);
    // Left in the queue on purpose: the loss then meets a cached program, a live pose and a
    // waiting job at once.
    Skin(mesh, info, f, false);

    gSkinDriverDeleteProgram = m_GL->glDeleteProgram;
    gSkinDriverDeleteBuffers = m_GL->glDeleteBuffers;
    m_GL->glDeleteProgram = &SkinCountingDeleteProgram;
    m_GL->glDeleteBuffers = &SkinCountingDeleteBuffers;
    gSkinDeletes = 0;
    // Whatever the device prints while handling the loss is swallowed, as this test judges only
    // the state it leaves.
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    m_Device->OnContextLost();
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    m_GL->glDeleteProgram = gSkinDriverDeleteProgram;
    m_GL->glDeleteBuffers = gSkinDriverDeleteBuffers;
    EXPECT_EQ(gSkinDeletes, 0) << "the names belong to the lost context";
    EXPECT_EQ(GetCachedSkinningProgramCountGLES(), 0u);
    EXPECT_EQ(GetQueuedSkinningJobCountGLES(), 0u);
    // Read directly, since KindOf would follow the null pointer.
    EXPECT_EQ(reinterpret_cast<GLSkinningInfo*>(info)->storage, nullptr);
    // The vertex buffers gave theirs back before the pool forgot them.
    BufferPoolGLES& pool = BufferPoolGLES::Get();
    EXPECT_EQ(pool.GetInFlightCount(), 0u);
    for (int usage = 0; usage < kDataBufferUsageCount; ++usage)
        EXPECT_EQ(pool.GetFreeCount(usage), 0u) << usage;

    // The owners upload again and skinning works as before.
    const Mesh again = Upload(f);
    m_Device->UpdateSkinPoseBuffer(info, bones.data(), 9);
    Skin(again, info, f);
    EXPECT_LT(Difference(Read(again.destination), f.expected), 1e-5f);
}
